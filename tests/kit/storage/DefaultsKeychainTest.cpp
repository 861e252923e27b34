/*
 * Tests the settings store and the keychain on real files under a home folder made for the test.
 * The usual pattern is to write through one object, then read through a new one or after the
 * shared instances are reset, so that a value must have come from disk and not from memory. Other
 * tests put damaged, oversized or foreign files in the way and check that the store sets them
 * aside, logs it and goes on working. Both stores keep a copy in memory and write the whole file
 * on a change.
 */
#include "StorageFixture.h"
#include "tests/support/BrokenPropertyLists.h"

#include "kit/base/FileIO.h"
#include "kit/storage/Files.h"
#include "kit/storage/Keychain.h"
#include "kit/storage/UserDefaults.h"

#include <filesystem>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using kit_storage_test::StorageTest;

TEST_F(StorageTest, HomeHasItsStandardFolders) {
    for (auto* sub : {"Documents", "Library/Preferences", "Library/Caches", "tmp"})
        EXPECT_TRUE(kit::Files::isDirectory(root() + "/" + sub)) << sub;
    EXPECT_EQ(kit::UserDefaults::standardPath(), root() + "/Library/Preferences/qelulyrio.plist");
    const std::string elsewhere = root() + "/elsewhere";
    // The home option is found after another option, and its value is the argument that follows
    // it.
    const char* argv[] = {"app", "--headless", "--home", elsewhere.c_str()};
    EXPECT_TRUE(kit::Home::setRootFromArguments(4, argv));
    EXPECT_EQ(kit::Home::root(), elsewhere);
    EXPECT_TRUE(kit::Files::isDirectory(elsewhere + "/Library/Caches"));
    // Puts the home back to the test's own folder, since the root is shared by the whole process.
    EXPECT_TRUE(kit::Home::setRoot(root()));
}

TEST_F(StorageTest, DefaultsSurviveAReopenWithTheirKinds) {
    {
        auto& d = kit::UserDefaults::standard();
        EXPECT_TRUE(d.set("user_select_quality", "2"));
        EXPECT_TRUE(d.set("sleep_time", 1800));
        EXPECT_TRUE(d.set("offset", -7));
        EXPECT_TRUE(d.set("ratio", 0.5));
        EXPECT_TRUE(d.set("net_control", true));
        EXPECT_TRUE(d.set("freshDate", kit::Date{1767225600}));
        EXPECT_TRUE(d.set("blob", kit::Data{0, 1, 255}));
        EXPECT_TRUE(d.set("userid:42", kit::Dictionary{{"name", "小明"}, {"tags", kit::Array{"a", 1}}}));
    }
    // Drops the shared store, so what follows is read from the file. The inner block ends first so
    // that no reference to the old store is left in use.
    kit::resetSharedInstances();
    auto& d = kit::UserDefaults::standard();
    EXPECT_EQ(d.string("user_select_quality"), "2");
    // Kinds are converted on reading: the text "2" gives the integer 2, and the integer 1800 gives
    // the text "1800".
    EXPECT_EQ(d.integer("user_select_quality"), 2);
    EXPECT_EQ(d.integer("sleep_time"), 1800);
    EXPECT_EQ(d.string("sleep_time"), "1800");
    EXPECT_EQ(d.integer("offset"), -7);
    EXPECT_EQ(d.doubleValue("ratio"), 0.5);
    EXPECT_EQ(d.boolean("net_control"), true);
    EXPECT_EQ(d.date("freshDate"), (kit::Date{1767225600}));
    EXPECT_EQ(d.data("blob"), (kit::Data{0, 1, 255}));
    auto dict = d.dictionary("userid:42");
    ASSERT_TRUE(dict);
    EXPECT_EQ(kit::stringAt(*dict, "name"), "小明");
    EXPECT_EQ(d.object("missing"), std::nullopt);
    EXPECT_EQ(d.string("userid:42"), std::nullopt); // a dictionary has no text form
    EXPECT_TRUE(d.remove("sleep_time"));
    // A second store on the same path shows that the removal reached the disk and not just the
    // memory of d.
    EXPECT_EQ(kit::UserDefaults(kit::UserDefaults::standardPath()).object("sleep_time"), std::nullopt);
}

TEST_F(StorageTest, AValueTheKeyAlreadyHoldsIsNotWrittenAgain) {
    kit::UserDefaults d;
    ASSERT_TRUE(d.set("isfirstMv", "yes"));
    // Another writer's file tells whether the same value sent the whole store to disk again.
    kit::UserDefaults other;
    // This store was opened after d had written, so the file now holds both keys, while d in
    // memory knows nothing of the marker. If d wrote again, the marker would be lost.
    ASSERT_TRUE(other.set("marker", 1));
    EXPECT_TRUE(d.set("isfirstMv", "yes"));
    EXPECT_EQ(kit::UserDefaults().object("marker"), kit::Value(1));
    // A change is written, whole.
    EXPECT_TRUE(d.set("isfirstMv", "no"));
    kit::UserDefaults reread;
    // The change replaced the file with what d holds, so the marker is gone. Two stores on one
    // path do not merge their changes.
    EXPECT_EQ(reread.object("marker"), std::nullopt);
    EXPECT_EQ(reread.string("isfirstMv"), "no");
}

// Nulls are taken out at every depth before storing. The list of 1, null and a dictionary with a
// null "x" becomes 1 and an empty dictionary: emptied containers stay, while null elements close
// up.
TEST_F(StorageTest, NullMarkersAreNeverStored) {
    kit::UserDefaults d;
    d.set("a", "1");
    d.set("b", "2");
    d.set("c", "3");
    EXPECT_TRUE(d.set("a", std::nullopt));       // missing value: removes
    EXPECT_TRUE(d.set("b", kit::Value::null())); // top-level null: removes
    EXPECT_TRUE(d.set("category",
                      kit::Dictionary{{"id", 5},
                                      {"gone", nullptr},
                                      {"list", kit::Array{1, nullptr, kit::Dictionary{{"x", nullptr}}}}}));
    EXPECT_FALSE(d.set("c", kit::Value(std::make_shared<int>(1)))); // not storable: refused, "c" kept

    kit::UserDefaults reopened;
    EXPECT_EQ(reopened.object("a"), std::nullopt);
    EXPECT_EQ(reopened.object("b"), std::nullopt);
    EXPECT_EQ(reopened.string("c"), "3");
    kit::Value expected = kit::Dictionary{{"id", 5}, {"list", kit::Array{1, kit::Dictionary{}}}};
    EXPECT_EQ(reopened.object("category"), expected);
    EXPECT_EQ(d.object("category"), expected); // memory holds the stored form too
}

TEST_F(StorageTest, CorruptDefaultsFileIsSetAsideAndReported) {
    const std::string path = kit::UserDefaults::standardPath();
    // Text that breaks off halfway, a damaged binary list and XML nested 200000 deep. Each has to
    // end in a reported problem and not in a crash.
    for (const std::string& garbage :
         {std::string("<?xml version=\"1.0\"?><plist><dict><key>half"), kit_test::fuzzFoundBinaryPropertyList(),
          kit_test::nestedXmlPropertyList(200000)}) {
        ASSERT_TRUE(kit::writeFileAtomically(path, garbage));
        kit::UserDefaults d;
        EXPECT_EQ(d.object("half"), std::nullopt);
        EXPECT_FALSE(d.loadProblem().empty());
        ASSERT_FALSE(d.setAsidePath().empty());
        EXPECT_EQ(kit::readTextFile(d.setAsidePath()), garbage);
        EXPECT_NE(logText().find("set aside"), std::string::npos);
        // After the damaged file is moved away the store starts empty and can be written at once,
        // at the usual path.
        EXPECT_TRUE(d.set("fresh", "yes"));
        EXPECT_EQ(kit::UserDefaults().string("fresh"), "yes");
        EXPECT_EQ(kit::readTextFile(d.setAsidePath()), garbage); // still there, untouched
    }
}

TEST_F(StorageTest, AValueThatWouldTakeAStorePastItsBoundIsNotKeptAndTheFileStaysReadable) {
    // The value alone is as long as the whole store may be, so with its key and markup the file is
    // bound to pass the limit.
    const std::string huge(kit::kStoreSizeBound, 'x');
    kit::UserDefaults d;
    ASSERT_TRUE(d.set("userid", "42"));
    ASSERT_TRUE(d.set("recommend_cache", "small"));
    // A refused replacement leaves the old value in place, and a refused new key leaves none.
    // Memory must match the file here, or the huge value would block each later save.
    EXPECT_FALSE(d.set("recommend_cache", huge));
    EXPECT_FALSE(d.set("get_top_videos", huge));
    EXPECT_EQ(d.string("recommend_cache"), "small");
    EXPECT_EQ(d.object("get_top_videos"), std::nullopt);
    EXPECT_NE(logText().find("would pass its bound"), std::string::npos);
    // Later changes are saved as ever, and the next launch reads every setting.
    EXPECT_TRUE(d.set("nickname", "小明"));
    kit::UserDefaults reread;
    EXPECT_TRUE(reread.loadProblem().empty());
    EXPECT_EQ(reread.string("userid"), "42");
    EXPECT_EQ(reread.string("nickname"), "小明");

    // The keychain keeps the same bound, and a refused item does not stop later ones from being
    // saved.
    kit::Keychain k;
    ASSERT_TRUE(k.set("user_hex", "mine"));
    EXPECT_FALSE(k.set("sina_access_token", huge));
    EXPECT_EQ(k.get("sina_access_token"), std::nullopt);
    EXPECT_TRUE(k.set("qzone_access_token", "q"));
    EXPECT_EQ(kit::Keychain().get("user_hex"), "mine");
}

TEST_F(StorageTest, KeychainIsPrivateSurvivesAReopenAndNeverLogsValues) {
    const std::string secret = "tok-3f9a1c-secret";
    {
        auto& k = kit::Keychain::shared();
        EXPECT_TRUE(k.set("user_hex", secret));
        EXPECT_TRUE(k.set("sina_access_token", "other"));
        EXPECT_TRUE(k.remove("sina_access_token"));
    }
    kit::resetSharedInstances();
    auto& k = kit::Keychain::shared();
    EXPECT_EQ(k.get("user_hex"), secret);
    EXPECT_EQ(k.get("sina_access_token"), std::nullopt);

    struct stat st {};
    ASSERT_EQ(::stat(k.filePath().c_str(), &st), 0);
    // The mask leaves the permission bits and drops the file type: 0600 for the file, and 0700 for
    // its folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(k.folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(k.filePath(), root() + "/Library/Keychain/items.plist");

    // A broken file is set aside and reported, without any value in the report.
    for (const std::string& garbage : {"junk " + secret, kit_test::fuzzFoundBinaryPropertyList(),
                                       kit_test::nestedXmlPropertyList(200000)}) {
        ASSERT_TRUE(kit::writeFileAtomically(k.filePath(), garbage, nullptr, 0600));
        kit::Keychain broken;
        EXPECT_EQ(broken.get("user_hex"), std::nullopt);
        // Reading moves the broken file away and writes no new one in its place.
        EXPECT_FALSE(kit::Files::exists(k.filePath()));
    }
    EXPECT_NE(logText().find("set aside"), std::string::npos);
    EXPECT_EQ(logText().find(secret), std::string::npos);
}

TEST_F(StorageTest, KeychainReadsOnlyARegularFileOfTheUsersOwnAndNeverFollowsALink) {
    const std::string file = root() + "/Library/Keychain/items.plist";
    const std::string elsewhere = root() + "/elsewhere.plist";
    // A well-formed list with a readable value. If the keychain opened it, "planted" would come
    // back, so an empty result means the file was refused and not that it failed to parse.
    const std::string planted = "<plist><dict><key>user_hex</key><string>planted</string></dict></plist>";
    struct Case {
        const char* name;
        std::function<bool()> plant; // false: this machine can't make the case
    };
    // Each case puts something else where the keychain file belongs. The pipe also guards against
    // hanging, as a plain open for reading waits until a writer comes.
    const Case cases[] = {
        {"a link to a file elsewhere",
         [&] {
             return kit::writeFileAtomically(elsewhere, planted, nullptr, 0644) &&
                    ::symlink(elsewhere.c_str(), file.c_str()) == 0;
         }},
        {"a pipe", [&] { return ::mkfifo(file.c_str(), 0600) == 0; }},
        {"a folder", [&] { return ::mkdir(file.c_str(), 0700) == 0; }},
        {"another user's file",
         [&] { return kit::writeFileAtomically(file, planted, nullptr, 0600) && ::chown(file.c_str(), 4242, 4242) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No keychain has been made yet in the first round, so the folder must exist before
        // anything can be planted in it.
        std::filesystem::create_directories(root() + "/Library/Keychain");
        if (!c.plant()) {
            // A case can fail halfway, for example with the file written but its owner unchanged,
            // and what is left would spoil the next one.
            std::filesystem::remove_all(file);
            continue; // e.g. not root: no file can be given to another user
        }
        // The search below starts here, so each case must write its own message and can't pass on
        // that of an earlier one.
        const auto logged = logText().size();
        kit::Keychain k;
        EXPECT_EQ(k.get("user_hex"), std::nullopt);
        EXPECT_NE(logText().find("not a regular file of this user's; set aside", logged), std::string::npos);
        EXPECT_TRUE(k.set("user_hex", "mine"));
        struct stat st {};
        // lstat looks at the entry itself. With stat, a link left in place would pass as the
        // regular file it points to.
        ASSERT_EQ(::lstat(file.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(kit::Keychain().get("user_hex"), "mine");
        std::filesystem::remove_all(file);
    }
    // The link's target was neither read as credentials nor made private.
    struct stat st {};
    // Removing the link in the loop left its target alone. The mode is still 0644, so saving
    // "mine" neither wrote through the link nor changed the permissions behind it.
    ASSERT_EQ(::stat(elsewhere.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(kit::readTextFile(elsewhere), planted);
}

} // namespace
