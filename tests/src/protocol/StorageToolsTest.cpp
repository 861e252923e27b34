/*
 * Checks how StorageTools divides values between two stores: the three credential keys belong in
 * the keychain, other values in the user defaults file. Each test writes through StorageTools and
 * then looks underneath it, re-reading the defaults file with onDisk or asking Keychain::shared()
 * directly, so a value that sits in the wrong store is noticed. Later tests cover the size bound
 * on cached answers and what a log-off removes. Tests start from a fresh home, so none builds on
 * another's leftovers.
 */
#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"

#include "tests/src/protocol/SpineFixture.h"

#include "kit/base/FileIO.h"
#include "kit/base/Log.h"
#include "kit/net/CookieStore.h"
#include "kit/net/ImageCache.h"
#include "kit/storage/Files.h"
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
        // StorageTools can serve a value that is not in the file, such as the oversized answers
        // below, so telling the two apart takes an instance of its own.
        kit::UserDefaults fresh(kit::UserDefaults::standardPath());
        return fresh.object(key);
    }
};

// Of these three, user_hex decides the login: removing it alone makes isLogined false while the
// two tokens are still stored.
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
    // The whole file is searched for the common prefix, which also catches a copy kept under some
    // other key.
    auto text = kit::readTextFile(kit::UserDefaults::standardPath()).value_or("");
    EXPECT_EQ(text.find("secret-"), std::string::npos);

    struct stat st {};
    ASSERT_EQ(::stat(kit::Keychain::shared().filePath().c_str(), &st), 0);
    // The mask 0077 picks out the group and other permission bits: mode 0600 leaves 0, while 0644
    // would leave 0044 and fail. The folder below is held to the same rule.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    ASSERT_EQ(::stat(kit::Keychain::shared().folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);

    StorageTools::removeValueForKey("user_hex");
    EXPECT_FALSE(StorageTools::valueForKey("user_hex"));
    EXPECT_FALSE(Tools::isLogined());
}

TEST_F(StorageToolsTest, EarlierPlainCredentialsMoveToTheKeychainOnce) {
    // Written straight to the defaults, past StorageTools, to recreate the state in which
    // credentials were kept in plain.
    for (const char* key : kCredentials)
        kit::UserDefaults::standard().set(key, Value(std::string("old-") + key));
    // Without this check the later expectations that the file holds no copy would pass even if
    // nothing had been written.
    ASSERT_TRUE(onDisk("user_hex"));

    // The first read finds the old value; afterwards it is only in the keychain and the
    // defaults file holds no plain copy.
    EXPECT_EQ(StorageTools::valueForKey("user_hex"), Value("old-user_hex"));
    EXPECT_TRUE(Tools::isLogined());
    // The read above has already moved user_hex, so the migration meets a moved key beside ones
    // that may still be waiting, and must leave the moved value as it is.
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
    // Saving text over the leftover has to delete the defaults entry too, or the file would keep
    // an old value beside the keychain's new one.
    EXPECT_FALSE(onDisk("sina_access_token"));
    EXPECT_EQ(StorageTools::valueForKey("sina_access_token"), Value("new"));
    StorageTools::removeValueForKey("user_hex");
    // An empty optional counts as a removal, so both ways of removing are tried on values that sit
    // in the defaults and not in the keychain.
    StorageTools::saveValueWithKey("qzone_access_token", std::nullopt);
    for (const char* key : {"user_hex", "qzone_access_token"}) {
        EXPECT_FALSE(onDisk(key)) << key;
        EXPECT_FALSE(StorageTools::valueForKey(key)) << key;
    }
    EXPECT_FALSE(Tools::isLogined());
}

TEST_F(StorageToolsTest, SavingAMissingValueRemovesTheKey) {
    // One ordinary key and one credential, since they live in different stores. The value is saved
    // again before the null is tried, so the second removal has something to remove.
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
    // The number keeps its type on disk; stringForKey turns it into text on the way out.
    EXPECT_EQ(onDisk("start_times"), Value(3));
    EXPECT_EQ(StorageTools::stringForKey("start_times"), "3");
}

TEST_F(StorageToolsTest, AnAnswerPastTheCacheBoundServesThisRunOnlyAndNeverReachesTheFile) {
    std::vector<std::string> log;
    // The sink is in place before the first saves, so the count of two messages further down also
    // shows that values within the bound log nothing. It writes to a local, which is why it is
    // taken out again before the test ends.
    kit::setLogSink([&](kit::LogLevel, std::string_view, std::string_view m) { log.emplace_back(m); });
    StorageTools::saveValueWithKey("userid", Value("42"));
    StorageTools::cacheValueWithKey("get_top_videos", Value("ten rows"));
    EXPECT_EQ(onDisk("get_top_videos"), Value("ten rows"));

    kit::Array tree;
    for (int i = 0; i < 20000; ++i)
        tree.push_back(kit::Dictionary{{"id", i}, {"content", "歌手" + std::to_string(i)}});
    // This value is large through its many nested rows, the next one is plain text a single byte
    // over the bound, so both shapes are measured.
    const Value huge(kit::Dictionary{{"singer", tree}});
    const Value hugeText(std::string(StorageTools::kCachedAnswerBound + 1, 'x'));
    StorageTools::cacheValueWithKey("category", huge);
    StorageTools::cacheValueWithKey("get_top_videos", hugeText);
    kit::setLogSink(nullptr);
    // This run uses them ...
    EXPECT_EQ(StorageTools::valueForKey("category"), huge);
    EXPECT_EQ(StorageTools::valueForKey("get_top_videos"), hugeText);
    // ... the file never holds them: the earlier cache stays, the settings are all there.
    EXPECT_EQ(onDisk("category"), std::nullopt);
    EXPECT_EQ(onDisk("get_top_videos"), Value("ten rows"));
    EXPECT_EQ(onDisk("userid"), Value("42"));
    EXPECT_LT(*kit::Files::size(kit::UserDefaults::standardPath()),
              std::uint64_t(StorageTools::kCachedAnswerBound));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("\"category\" is used for this run but not cached"), std::string::npos) << log[0];

    // An answer within the bound replaces the run's own, on disk too.
    StorageTools::cacheValueWithKey("category", Value(kit::Dictionary{{"singer", kit::Array{}}}));
    EXPECT_EQ(onDisk("category"), Value(kit::Dictionary{{"singer", kit::Array{}}}));
    // Both sides are compared because a run-only value left in place would hide the newer one on
    // disk.
    EXPECT_EQ(StorageTools::valueForKey("category"), onDisk("category"));
    // Two copies exist here, the long text of this run and "ten rows" on disk. Removal must drop
    // both, or the older one would show through.
    StorageTools::removeValueForKey("get_top_videos");
    EXPECT_EQ(StorageTools::valueForKey("get_top_videos"), std::nullopt);
}

TEST_F(StorageToolsTest, LogOffForgetsTheSiteAccountAndKeepsTheConnections) {
    const char* gone[] = {
        "userid", "nickname", "ufaceurl", "user_hex", "fav_like_video_dbid", "delete_like_video_dbid"};
    // The two tokens are kept while user_hex, also a credential, is in the list above, so a
    // log-off cannot simply empty the keychain.
    const char* kept[] = {"username", "logintype", "sina_access_token", "qzone_access_token"};
    for (const char* key : gone)
        StorageTools::saveValueWithKey(key, Value("v"));
    for (const char* key : kept)
        StorageTools::saveValueWithKey(key, Value("v"));

    kit::CookieStore::shared()->setCookie({"sid", "abc", "127.0.0.1"});
    auto images = kit::ImageCache::shared();
    // The image is stored with a disk folder set, so after the log-off both lookups, in memory and
    // through the cache, have to come back empty.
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
