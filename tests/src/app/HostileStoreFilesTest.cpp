// Whatever lies in place of a store of the home - a pipe, a link to an endless device, a link to
// a file outside the home, a folder, a file past the store's bound - every launch finishes, the
// store starts empty, and the outside file is neither read nor changed: nothing of it reaches
// the server or the screen.

#include "src/app/AppDelegate.h"
#include "src/model/DownloadItem.h"
#include "src/offline/DownloadRecordStore.h"
#include "src/player/MoodManager.h"
#include "src/player/PlayRecordManager.h"
#include "src/protocol/StorageTools.h"

#include "tests/src/protocol/SpineFixture.h"
#include "tests/support/Watchdog.h"

#include "kit/testing/HangLimit.h"

#include "kit/base/Crypto.h"
#include "kit/base/FileIO.h"
#include "kit/base/Json.h"
#include "kit/base/PropertyList.h"
#include "kit/base/Shared.h"
#include "kit/device/Device.h"
#include "kit/net/CookieStore.h"
#include "kit/net/ImageCache.h"
#include "kit/runtime/Application.h"
#include "kit/services/PushService.h"
#include "kit/storage/Home.h"
#include "kit/storage/Keychain.h"
#include "kit/storage/Sqlite.h"
#include "kit/storage/UserDefaults.h"
#include "kit/ui/ViewDump.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kit::Value;

// This goes into the file names of two stores and is saved as "userid" before a signed-in launch.
// The two uses have to agree, or the app would look at a different file from the one planted.
constexpr const char* kUser = "u42";
constexpr const char* kPictureUrl = "http://127.0.0.1:9/pictures/outside.png";

// One store of the home: where it lives, a store file of its own kind that holds `marker` (as
// an outside file would), and what the app finds in it once it runs.
struct Store {
    // Shown in failure traces and, cut down to letters and digits, used in the test's name. Two
    // stores whose names differ only in spaces or punctuation would clash there.
    const char* name;
    // The checks search the store, the requests and the screen for this text, so it must not turn
    // up in a normal run.
    std::string marker;
    // A function rather than a string, because the list is first built while the tests are being
    // registered, before a test's SetUp has run.
    std::function<std::string()> path;
    // Writes a well-formed store at `at`, which is either the store's own path or the outside
    // file. A file that the app turned down for bad content would let the test pass without
    // proving anything.
    std::function<void(const std::string& at, const std::string& marker)> make;
    std::function<std::string()> seen; // what the app holds from this store, as text
    bool database = false;
    bool signedIn = false; // the store is read for a signed-in user
};

// On failure ASSERT_TRUE leaves this helper, not the test; the ASSERT_NO_FATAL_FAILURE around
// plant() is what stops the test.
void writePlist(const std::string& at, const Value& v) {
    ASSERT_TRUE(kit::plist::writeFile(at, v));
}

// Keys go into the text as well as values, because the play queues and the resume file carry the
// marker as a key. An entry "a" with "12" becomes "a=12;", and a value with no text form leaves
// "a=;".
std::string join(const kit::Dictionary& d) {
    std::string out;
    for (const auto& [k, v] : d)
        out += k + "=" + v.stringWithObject().value_or("") + ";";
    return out;
}

std::string documents(const std::string& name) {
    return kit::Home::documents() + "/" + name;
}

// The position in this list is the test parameter. As a local static it is built on the first
// call, so the registration code can use it whatever the order of static initialisation.
const std::vector<Store>& stores() {
    static const std::vector<Store> all = {
        {"settings", "OUTSIDEsettings", [] { return kit::UserDefaults::standardPath(); },
         [](const std::string& at, const std::string& m) {
             writePlist(at, kit::Dictionary{{"userid", m}, {"nickname", m}, {"category", m}});
         },
         [] {
             return qelu::StorageTools::stringForKey("userid").value_or("") +
                    qelu::StorageTools::stringForKey("nickname").value_or("");
         }},
        {"keychain", "OUTSIDEkeychain", [] { return kit::Home::keychain() + "/items.plist"; },
         [](const std::string& at, const std::string& m) {
             writePlist(at, kit::Dictionary{{"user_hex", m}});
         },
         [] { return qelu::StorageTools::stringForKey("user_hex").value_or(""); }},
        {"signed-out play queue", "OUTSIDEqueue", [] { return documents("offlineHistory.plist"); },
         [](const std::string& at, const std::string& m) {
             writePlist(at, kit::Dictionary{{m, "12"}});
         },
         [] {
             return join(
                 qelu::PlayRecordManager::sharedInstance()->offlineRecord().value_or(kit::Dictionary{}));
         },
         false, true},
        {"user's play queue", "OUTSIDEuserqueue",
         [] { return documents(std::string(kUser) + "_offlineHistory.plist"); },
         [](const std::string& at, const std::string& m) {
             writePlist(at, kit::Dictionary{{m, "13"}});
         },
         [] {
             return join(qelu::PlayRecordManager::sharedInstance()
                             ->offlineRecord(std::string(kUser))
                             .value_or(kit::Dictionary{}));
         },
         false, true},
        {"mood queue", "OUTSIDEmood", [] { return documents("mood.plist"); },
         [](const std::string& at, const std::string& m) {
             writePlist(at, kit::Array{kit::Dictionary{{"moodId", 3}, {"flvid", m}}});
         },
         [] {
             auto entries = qelu::MoodManager::sharedInstance()->getLocalMood().value_or(kit::Array{});
             std::string out;
             for (const auto& e : entries)
                 out += e.find("flvid") ? e.find("flvid")->stringWithObject().value_or("") : "";
             return out;
         }},
        {"resume file", "OUTSIDEresume", [] { return documents(std::string(kUser) + "_historyTime.plist"); },
         [](const std::string& at, const std::string& m) {
             writePlist(at, kit::Dictionary{{m, "77"}});
         },
         [] {
             return join(
                 qelu::PlayRecordManager::sharedInstance()->cacheRecord().value_or(kit::Dictionary{}));
         },
         false, true},
        {"view reports (vv.db)", "OUTSIDEvv", [] { return documents("vv.db"); },
         [](const std::string& at, const std::string& m) {
             kit::sqlite::Database db(at);
             ASSERT_TRUE(db.exec("create table offlinevv(flvid nvarchar(256),cid nvarchar(256),textid "
                                 "nvarchar(256),date nvarchar(256))"));
             ASSERT_TRUE(db.execute("insert into offlinevv values (?, ?, ?, ?)", {m, m, m, "1.000000"}));
         },
         [] {
             // Reads the table through a connection of its own, after the launch. A failed query
             // counts as no rows, so a database without the table gives an empty text.
             kit::sqlite::Database db(documents("vv.db"));
             std::string out;
             for (const auto& row :
                  db.query("select * from offlinevv").value_or(std::vector<kit::sqlite::Row>{}))
                 for (const auto& [k, v] : row)
                     out += v + ";";
             return out;
         },
         true},
        {"download records (ClipDeck.sqlite)", "OUTSIDEdownload", [] { return documents("ClipDeck.sqlite"); },
         [](const std::string& at, const std::string& m) {
             // Built through the app's own record class, so the planted database has the layout
             // that class reads.
             qelu::DownloadRecordStore records(at);
             qelu::DownloadItem item;
             item.flvid = m;
             item.title = m;
             item.state = qelu::DownloadState::Waiting;
             records.insertObject(item);
             ASSERT_TRUE(records.save());
         },
         [] {
             std::string out;
             for (const auto& item : qelu::AppDelegate::shared()->downloadRecordStore().records())
                 out += item.flvid.value_or("") + item.title.value_or("") + ";";
             return out;
         },
         true},
        {"picture cache", "OUTSIDEpicture",
         [] { return kit::Home::caches() + "/ImageCache/" + kit::md5Hex(std::string(kPictureUrl)); },
         [](const std::string& at, const std::string& m) { ASSERT_TRUE(kit::writeFileAtomically(at, m)); },
         [] {
             auto bytes = kit::ImageCache::shared()->imageFromCache(kPictureUrl);
             return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
         }},
        {"cookies", "OUTSIDEcookie", [] { return kit::Home::path("Library/Cookies/cookies.txt"); },
         [](const std::string& at, const std::string& m) {
             // One line of the tab-separated cookie file, with the marker as the value in the last
             // field. The expiry lies far ahead, so a cookie that did load would not be dropped as
             // out of date.
             ASSERT_TRUE(
                 kit::writeFileAtomically(at, "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tsid\t" + m + "\n"));
         },
         [] {
             std::string out;
             for (const auto& c : kit::CookieStore::shared()->cookies())
                 out += c.value + ";";
             return out;
         }},
        {"advertising id", "0d75a1de-7a11-4000-8000-0000000000a7",
         [] { return kit::Home::preferences() + "/advertising-id"; },
         [](const std::string& at, const std::string& m) {
             ASSERT_TRUE(kit::writeFileAtomically(at, m + "\n"));
         },
         [] { return kit::Device::current().advertisingIdentifier(); }},
        {"push token", "a7a7a7a7b0b0b0b0c1c1c1c1d2d2d2d2e3e3e3e3f4f4f4f40505050516161616",
         [] { return kit::Home::path("Library/Push/device-token"); },
         [](const std::string& at, const std::string& m) { ASSERT_TRUE(kit::writeFileAtomically(at, m)); },
         [] {
             auto token = kit::PushService::shared().deviceToken();
             static const char* hex = "0123456789abcdef";
             std::string out;
             // Turns the bytes back into the lower-case hex of the marker: 0xa7 splits into 10 and
             // 7, which gives "a7". Upper case would miss the marker in the later search.
             for (auto b : token)
                 out += std::string{hex[b >> 4], hex[b & 15]};
             return out;
         }},
    };
    return all;
}

enum class Plant { Pipe, LinkToZero, LinkOutside, Folder, PastBound };

std::string nameOf(Plant p) {
    switch (p) {
    case Plant::Pipe:
        return "Pipe";
    case Plant::LinkToZero:
        return "LinkToDevZero";
    case Plant::LinkOutside:
        return "LinkToAFileOutsideTheHome";
    case Plant::Folder:
        return "Folder";
    case Plant::PastBound:
        return "FilePastTheBound";
    }
    return "?";
}

class HostileStoreFilesTest : public spine_test::SpineTest,
                              public ::testing::WithParamInterface<std::tuple<std::size_t, Plant>> {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        // mkdtemp needs the six X at the end and overwrites them in place, so outside_ holds the
        // real folder name afterwards.
        outside_ = (fs::temp_directory_path() / "qelu-outside-XXXXXX").string();
        ASSERT_NE(::mkdtemp(outside_.data()), nullptr);
    }
    void TearDown() override {
        if (inotify_ >= 0) ::close(inotify_);
        SpineTest::TearDown();
        std::error_code ec;
        fs::remove_all(outside_, ec);
    }

    // Plants `what` at the store's path; an outside file is made and watched first.
    void plant(const Store& store, Plant what) {
        const std::string at = store.path();
        fs::create_directories(fs::path(at).parent_path());
        switch (what) {
        case Plant::Pipe:
            // Opening a pipe for reading blocks until a writer comes, and the test supplies none,
            // so a plain open would hang the launch.
            ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
            break;
        case Plant::LinkToZero:
            // This device gives zero bytes without end, so a reader that waits for the end of the
            // file would not finish.
            ASSERT_EQ(::symlink("/dev/zero", at.c_str()), 0);
            break;
        case Plant::LinkOutside:
            outsideFile_ = outside_ + "/store";
            store.make(outsideFile_, store.marker);
            ASSERT_TRUE(fs::exists(outsideFile_));
            // Read before the watch is set up, or the test's own reading would count as an event.
            outsideBytes_ = kit::readFile(outsideFile_).value_or(kit::Data{});
            // Non-blocking, so the loop in outsideEvents() ends once the queue is empty instead of
            // waiting for another event.
            inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            ASSERT_GE(inotify_, 0);
            ASSERT_GE(::inotify_add_watch(inotify_, outsideFile_.c_str(),
                                          IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB),
                      0);
            // Making a link does not open its target, so this step adds no event of its own.
            ASSERT_EQ(::symlink(outsideFile_.c_str(), at.c_str()), 0);
            break;
        case Plant::Folder:
            ASSERT_TRUE(fs::create_directory(at));
            break;
        case Plant::PastBound: {
            // A good store of its kind, only longer than the bound: read, it would load.
            store.make(at, store.marker);
            const std::uint64_t bound = store.database ? kit::kDatabaseSizeBound : kit::kStoreSizeBound;
            if (store.database) {
                // truncate can lengthen a file too: the added part reads as zeros, and the
                // database's own pages stay as they were made.
                ASSERT_EQ(::truncate(at.c_str(), off_t(bound + 1)), 0);
            } else {
                const auto size = fs::file_size(at);
                // Brings the file to one byte past the bound: with a bound of 100 and a store of
                // 40, the tail is 61 and the sum 101. The made store must not be longer than the
                // bound, since the subtraction is unsigned.
                std::string tail(bound + 1 - size, ' ');
                tail.back() = '\n';
                const int fd = ::open(at.c_str(), O_WRONLY | O_APPEND);
                ASSERT_GE(fd, 0);
                ASSERT_EQ(::write(fd, tail.data(), tail.size()), ssize_t(tail.size()));
                ::close(fd);
            }
            break;
        }
        }
    }

    // Events on the outside file since it was watched: opened, read, changed.
    [[nodiscard]] int outsideEvents() const {
        if (inotify_ < 0) return 0;
        alignas(struct inotify_event) char buf[4096];
        int events = 0;
        // One read can return several events of differing length, so the step is the header plus
        // its `len` bytes. Counting empties the queue: a second call would see only later events.
        for (ssize_t n; (n = ::read(inotify_, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + n;
                 p += sizeof(struct inotify_event) + reinterpret_cast<struct inotify_event*>(p)->len)
                ++events;
        return events;
    }

    // Everything the server received, as one text.
    [[nodiscard]] std::string sentText() const {
        std::string out;
        for (const auto& r : server_->requests()) {
            out += r.path + "?" + r.query + "\n" + r.body + "\n";
            for (const auto& [k, v] : r.headers)
                out += k + ": " + v + "\n";
            if (r.params) out += kit::json::write(Value(*r.params)) + "\n";
            if (r.clientInfo) out += kit::json::write(Value(*r.clientInfo)) + "\n";
        }
        return out;
    }

    std::string outside_;
    std::string outsideFile_;
    kit::Data outsideBytes_;
    // Negative means that no watch was set up; TearDown and outsideEvents() both test for that.
    int inotify_ = -1;
};

TEST_P(HostileStoreFilesTest, TheLaunchFinishesWithTheStoreEmptyAndNothingOutsideTheHomeRead) {
    const Store& store = stores().at(std::get<0>(GetParam()));
    const Plant what = std::get<1>(GetParam());
    SCOPED_TRACE(std::string(store.name) + " / " + nameOf(what));
    // Saved before the shared stores are dropped below, so that the launch finds the user on disk.
    if (store.signedIn) {
        qelu::StorageTools::saveValueWithKey("userid", Value(kUser));
        qelu::StorageTools::saveValueWithKey("user_hex", Value("hex-of-u42"));
    }
    // This also stops the test when an assertion fails inside the store's own maker, which plant()
    // calls.
    ASSERT_NO_FATAL_FAILURE(plant(store, what));
    // The launch reads the stores from disk, as a new process would.
    kit::setShared<kit::UserDefaults>(nullptr);
    kit::setShared<kit::Keychain>(nullptr);

    std::string seen;
    {
        // Under the test process's own time-out, so a hang is told by name.
        test_support::Watchdog watchdog("the launch over a " + nameOf(what) + " in place of the " + store.name,
                                        kit::testing::hangLimit());
        auto delegate = qelu::AppDelegate::install();
        kit::Application::shared().fireDidFinishLaunching();
        env_->settle();
        ASSERT_TRUE(env_->settleNetwork());
        // Taken under the watchdog too, since a reader may go to the file only now, as the one for
        // vv.db does.
        seen = store.seen();
        // Reading the store may start work of its own, and its requests must arrive before
        // sentText() is searched.
        env_->settle();
        ASSERT_TRUE(env_->settleNetwork());
    }

    // The store started empty: nothing of the planted file is in it.
    EXPECT_EQ(seen.find(store.marker), std::string::npos) << seen;
    EXPECT_EQ(sentText().find(store.marker), std::string::npos) << "the server received the planted store";
    EXPECT_EQ(kit::ui::dumpKeyWindow().find(store.marker), std::string::npos)
        << "the screen shows the planted store";
    // What was planted is set aside as it was, and the store's path holds nothing else of it.
    struct stat st {};
    // lstat looks at the entry itself; stat would follow a planted link and describe its target.
    ASSERT_EQ(::lstat((store.path() + ".corrupt-1").c_str(), &st), 0) << "set aside";
    // The path may be free or hold a fresh store written since. That has to be a plain file within
    // the bound, so a link, pipe or folder left in place fails here.
    if (::lstat(store.path().c_str(), &st) == 0) {
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_LE(std::uint64_t(st.st_size), store.database ? kit::kDatabaseSizeBound : kit::kStoreSizeBound);
    }
    if (what == Plant::LinkOutside) {
        // Counted before the file is read on the next line, since that read would itself queue
        // events.
        EXPECT_EQ(outsideEvents(), 0) << "the outside file was opened, read or changed";
        EXPECT_EQ(kit::readFile(outsideFile_), outsideBytes_);
        // The link itself must have been moved, still pointing outside. A copy of the content
        // under this name would make read_symlink throw.
        EXPECT_EQ(fs::read_symlink(store.path() + ".corrupt-1"), outsideFile_);
    }
}

std::vector<std::size_t> storeIndexes() {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < stores().size(); ++i)
        out.push_back(i);
    return out;
}

// Twelve stores with five plants each give 60 tests, and an entry added to stores() joins without
// a change here.
INSTANTIATE_TEST_SUITE_P(EveryStoreOfTheHome, HostileStoreFilesTest,
                         ::testing::Combine(::testing::ValuesIn(storeIndexes()),
                                            ::testing::Values(Plant::Pipe, Plant::LinkToZero,
                                                              Plant::LinkOutside, Plant::Folder,
                                                              Plant::PastBound)),
                         [](const ::testing::TestParamInfo<std::tuple<std::size_t, Plant>>& info) {
                             // GoogleTest takes letters, digits and underscores in a test name, so
                             // the rest is dropped: "view reports (vv.db)" with a pipe becomes
                             // "viewreportsvvdb_Pipe".
                             std::string name;
                             for (char c : std::string(stores().at(std::get<0>(info.param)).name))
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name + "_" + nameOf(std::get<1>(info.param));
                         });

} // namespace
