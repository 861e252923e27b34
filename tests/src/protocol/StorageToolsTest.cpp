#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"

#include "tests/src/protocol/SpineFixture.h"

#include "kit/base/FileIO.h"
#include "kit/net/CookieStore.h"
#include "kit/net/ImageCache.h"
#include "kit/storage/Home.h"
#include "kit/storage/Keychain.h"
#include "kit/storage/UserDefaults.h"

#include <sys/stat.h>

using kit::Value;
using qelu::StorageTools;
using qelu::Tools;

namespace {

class StorageToolsTest : public spine_test::SpineTest {
protected:
    // What the defaults file on disk holds, read afresh.
    static std::optional<Value> onDisk(std::string_view key) {
        kit::UserDefaults fresh(kit::UserDefaults::standardPath());
        return fresh.object(key);
    }
};

const char* const kCredentials[] = {"user_hex", "sina_access_token", "qzone_access_token"};

TEST_F(StorageToolsTest, CredentialsLiveOnlyInTheUserOnlyKeychain) {
    for (const char* key : kCredentials) {
        SCOPED_TRACE(key);
        StorageTools::saveValueWithKey(key, Value("secret-" + std::string(key)));
        EXPECT_EQ(StorageTools::valueForKey(key), Value("secret-" + std::string(key)));
        EXPECT_FALSE(onDisk(key));
        EXPECT_EQ(kit::Keychain::shared().get(key), "secret-" + std::string(key));
    }
    EXPECT_TRUE(Tools::isLogined());
    auto text = kit::readTextFile(kit::UserDefaults::standardPath()).value_or("");
    EXPECT_EQ(text.find("secret-"), std::string::npos);

    struct stat st {};
    ASSERT_EQ(::stat(kit::Keychain::shared().filePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);
    ASSERT_EQ(::stat(kit::Keychain::shared().folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);

    StorageTools::removeValueForKey("user_hex");
    EXPECT_FALSE(StorageTools::valueForKey("user_hex"));
    EXPECT_FALSE(Tools::isLogined());
}

TEST_F(StorageToolsTest, EarlierPlainCredentialsMoveToTheKeychainOnce) {
    for (const char* key : kCredentials)
        kit::UserDefaults::standard().set(key, Value(std::string("old-") + key));
    ASSERT_TRUE(onDisk("user_hex"));

    // The first read finds the old value; afterwards it is only in the keychain and the
    // defaults file holds no plain copy.
    EXPECT_EQ(StorageTools::valueForKey("user_hex"), Value("old-user_hex"));
    EXPECT_TRUE(Tools::isLogined());
    StorageTools::migrateCredentials();
    for (const char* key : kCredentials) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(onDisk(key));
        EXPECT_EQ(kit::Keychain::shared().get(key), std::string("old-") + key);
        EXPECT_EQ(StorageTools::valueForKey(key), Value(std::string("old-") + key));
    }
    auto text = kit::readTextFile(kit::UserDefaults::standardPath()).value_or("");
    EXPECT_EQ(text.find("old-"), std::string::npos);
}

TEST_F(StorageToolsTest, ACredentialTheKeychainCannotTakeStaysWhereItWas) {
    // No text form, so nothing the keychain could hold: moving it would only delete it.
    const std::vector<std::pair<const char*, Value>> odd = {
        {"user_hex", Value(kit::Dictionary{{"hex", Value("abc")}})},
        {"sina_access_token", Value(kit::Data{1, 2, 3})},
        {"qzone_access_token", Value(kit::Array{Value("t")})},
    };
    for (const auto& [key, value] : odd)
        ASSERT_TRUE(kit::UserDefaults::standard().set(key, value)) << key;
    StorageTools::migrateCredentials();
    for (const auto& [key, value] : odd) {
        SCOPED_TRACE(key);
        EXPECT_EQ(onDisk(key), value);
        EXPECT_FALSE(kit::Keychain::shared().get(key));
        EXPECT_EQ(StorageTools::valueForKey(key), value);
    }
    // A new value replaces it; a removal removes it everywhere.
    StorageTools::saveValueWithKey("sina_access_token", Value("new"));
    EXPECT_FALSE(onDisk("sina_access_token"));
    EXPECT_EQ(StorageTools::valueForKey("sina_access_token"), Value("new"));
    StorageTools::removeValueForKey("user_hex");
    StorageTools::saveValueWithKey("qzone_access_token", std::nullopt);
    for (const char* key : {"user_hex", "qzone_access_token"}) {
        EXPECT_FALSE(onDisk(key)) << key;
        EXPECT_FALSE(StorageTools::valueForKey(key)) << key;
    }
    EXPECT_FALSE(Tools::isLogined());
}

TEST_F(StorageToolsTest, SavingAMissingValueRemovesTheKey) {
    for (const char* key : {"nickname", "user_hex"}) {
        SCOPED_TRACE(key);
        StorageTools::saveValueWithKey(key, Value("someone"));
        StorageTools::saveValueWithKey(key, std::nullopt);
        EXPECT_FALSE(StorageTools::valueForKey(key));
        StorageTools::saveValueWithKey(key, Value("someone"));
        StorageTools::saveValueWithKey(key, Value::null());
        EXPECT_FALSE(StorageTools::valueForKey(key));
    }
    StorageTools::saveValueWithKey("start_times", Value(3));
    EXPECT_EQ(onDisk("start_times"), Value(3));
    EXPECT_EQ(StorageTools::stringForKey("start_times"), "3");
}

TEST_F(StorageToolsTest, LogOffForgetsTheSiteAccountAndKeepsTheConnections) {
    const char* gone[] = {
        "userid", "nickname", "ufaceurl", "user_hex", "fav_like_video_dbid", "delete_like_video_dbid"};
    const char* kept[] = {"username", "logintype", "sina_access_token", "qzone_access_token"};
    for (const char* key : gone)
        StorageTools::saveValueWithKey(key, Value("v"));
    for (const char* key : kept)
        StorageTools::saveValueWithKey(key, Value("v"));

    kit::CookieStore::shared()->setCookie({"sid", "abc", "127.0.0.1"});
    auto images = kit::ImageCache::shared();
    images->setDiskFolder(kit::Home::caches() + "/ImageCache");
    images->store("http://127.0.0.1/a.png", kit::Data{1, 2, 3});
    ASSERT_TRUE(images->imageFromMemory("http://127.0.0.1/a.png"));

    StorageTools::cleanCurrentUserInfo();

    EXPECT_FALSE(Tools::isLogined());
    for (const char* key : gone)
        EXPECT_FALSE(StorageTools::valueForKey(key)) << key;
    for (const char* key : kept)
        EXPECT_EQ(StorageTools::valueForKey(key), Value("v")) << key;
    EXPECT_TRUE(kit::CookieStore::shared()->cookies().empty());
    EXPECT_FALSE(images->imageFromMemory("http://127.0.0.1/a.png"));
    EXPECT_FALSE(images->imageFromCache("http://127.0.0.1/a.png"));
}

} // namespace
