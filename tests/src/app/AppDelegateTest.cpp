/*
 * Runs the app delegate through launch, backgrounding, sleep timing, sharing, URL hand-off and
 * termination, and checks the effects it leaves in the shared services and in the home folder. A
 * test normally calls launch(), which installs the delegate and fires the finish-launching event,
 * then triggers application events or delegate methods and reads back settings, alerts, toasts,
 * requests or files. Notifications are logged from before the launch, so a test that cares about
 * later ones clears the log first. Time moves through env_: advance() runs the clock, and settle()
 * lets pending work finish before results are read. A restart is played as terminate, reset of the
 * shared instances, observe() again, then a second launch(), in that order.
 */
#include "src/app/AppDelegate.h"
#include "src/account/SinaWeibo.h"
#include "src/app/MVRootViewController.h"
#include "src/browse/NavToolsView.h"
#include "src/browse/SearchView.h"
#include "src/model/Video.h"
#include "src/offline/DataManager.h"
#include "src/offline/DownloadRecordStore.h"
#include "src/protocol/StorageTools.h"
#include "src/share/ShareView.h"

#include "tests/src/protocol/SpineFixture.h"

#include "kit/base/FileIO.h"
#include "kit/base/Shared.h"
#include "kit/base/Strings.h"
#include "kit/base/Text.h"
#include "kit/media/AudioSession.h"
#include "kit/net/ImageCache.h"
#include "kit/net/UrlCache.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/services/Analytics.h"
#include "kit/services/QQClient.h"
#include "kit/services/SocialPolicy.h"
#include "kit/services/WeChatClient.h"
#include "kit/storage/Files.h"
#include "kit/storage/Home.h"
#include "kit/storage/Sqlite.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Image.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/Window.h"

#include <filesystem>
#include <map>

using kit::Value;
using qelu::AppDelegate;
using qelu::StorageTools;

namespace {

// SetUp registers the observers but does not launch, so a test can still prepare records, probes
// or files that the start-up has to find. Posts made during the launch itself end up in the log
// too.
class AppDelegateTest : public spine_test::SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        observe();
    }
    // Every app notification, in order, with whether its object was the delegate.
    void observe() {
        // Called again after the shared instances are reset. Each call makes a new token for its
        // registrations, while posted_ and objects_ are not emptied and keep growing across
        // launches.
        lifetime_ = std::make_shared<int>(0);
        for (const char* name : {"stopTimerUI", "stopTimer", "audioRouteChange"}) {
            // The null object filter accepts posts from any sender. That is needed because the
            // sleep-timer notifications carry the delegate, while the audio-route one carries no
            // object.
            kit::NotificationCenter::defaultCenter().addObserver(lifetime_, name, nullptr,
                                                                 [this](const kit::Notification& n) {
                                                                     // Name and object are appended together, so equal
                                                                     // indexes in the two vectors describe the same post
                                                                     // as long as neither vector has been cleared.
                                                                     posted_.push_back(n.name);
                                                                     objects_.push_back(n.object);
                                                                 });
        }
    }
    // The delegate has to be installed before the event fires, as it is what handles it. Settling
    // afterwards lets work queued by the start-up complete, so callers see its final state.
    std::shared_ptr<AppDelegate> launch() {
        auto d = AppDelegate::install();
        kit::Application::shared().fireDidFinishLaunching();
        env_->settle();
        return d;
    }
    static std::optional<Value> setting(const char* key) { return StorageTools::valueForKey(key); }
    // Gives the text of the last HUD in the key window's list. An empty result means no key
    // window, no HUD or a HUD without text, so tests that expect silence first hide the HUDs left
    // by earlier steps.
    static std::string toastText() {
        auto w = kit::ui::keyWindow();
        if (!w) return "";
        auto huds = kit::ui::ProgressHUD::allHUDsForView(*w);
        return huds.empty() ? "" : huds.back()->labelText();
    }
    int count(const std::string& name) const { return int(std::count(posted_.begin(), posted_.end(), name)); }

    std::shared_ptr<int> lifetime_;
    std::vector<std::string> posted_;
    // Tests clear posted_ without clearing this one. After that the indexes no longer match, which
    // is why later checks look at objects_.back() and not at a position.
    std::vector<const void*> objects_;
};

// The start-up steps that leave a trace, in launch order; a probe reads which are done.
struct LaunchStep {
    const char* name;
    // Evaluated several times, during the launch and after it, so a probe must only read state and
    // must cope with a delegate or window that does not exist yet.
    std::function<bool()> done;
};

// Order is proved by snapshots: three hooks fire inside the launch, each storing the steps done at
// that moment, and every snapshot must equal a prefix of the table.
TEST_F(AppDelegateTest, LaunchInAFreshHomeRunsTheStartUpSequence) {
    // A download an earlier run left waiting: the offline queue starts it at its step.
    qelu::DownloadItem waiting;
    waiting.flvid = server_->catalogue().mvs.at(0).flvid;
    waiting.state = qelu::DownloadState::Waiting;
    // The record goes into the shared store before the launch, and the returned handle is kept so
    // that the "offline queue" probe can watch its state change.
    auto store = qelu::DownloadRecordStore::sharedStore();
    auto waitingRecord = store->insertObject(waiting);
    ASSERT_TRUE(store->save());

    // Looks the delegate up through shared() because the probes run while launch() is still
    // executing, before the local d has a value.
    auto window = [] {
        auto delegate = AppDelegate::shared();
        return delegate ? delegate->window() : nullptr;
    };
    // The row order is the expected launch order. The prefix lengths 3, 8 and 13 used further down
    // refer to it, so adding or moving a row means adjusting them: row 3 is the timer reset, row 8
    // the window, row 13 the key window.
    const std::vector<LaunchStep> steps = {
        {"url cache", [] { return kit::UrlCache::shared() != nullptr; }},
        {"per-launch flags", [] { return setting("isfirstMv").has_value(); }},
        {"sleep timer reset", [this] { return count("stopTimerUI") > 0; }},
        {"net_control", [] { return setting("net_control").has_value(); }},
        {"analytics", [] { return kit::Analytics::shared().isStarted(); }},
        {"audio session",
         [] { return kit::AudioSession::shared().category() == kit::AudioSessionCategoryPlayback; }},
        {"wechat", [] { return !kit::WeChatClient::registeredAppId().empty(); }},
        {"window", [&] { return window() != nullptr; }},
        {"pages",
         [&] {
             auto w = window();
             auto root =
                 w ? std::dynamic_pointer_cast<kit::ui::TabBarController>(w->rootViewController()) : nullptr;
             // A window alone does not complete this step: its root must be a tab bar controller
             // holding four pages. This separates "window" from "pages" when the root's set-up is
             // probed between them.
             return root && root->viewControllers().size() == 4;
         }},
        {"quality", [] { return setting("user_select_quality").has_value(); }},
        {"network watch", [] { return kit::Reachability::shared()->isNotifying(); }},
        // Started, and by the end perhaps already finished or failed.
        {"offline queue", [&] { return waitingRecord->state() != qelu::DownloadState::Waiting; }},
        {"key window", [&] { return window() && kit::ui::keyWindow() == window(); }},
        {"start_times", [] { return setting("start_times").has_value(); }},
        {"remote notifications",
         [] { return kit::Application::shared().enabledRemoteNotificationTypes() == 7; }},
    };
    // The steps done, in table order; a step done before one that is not shows as out of order.
    auto done = [&] {
        // Collects every finished step and does not stop at the first unfinished one. If analytics
        // had started before the timer reset, the snapshot would hold a fourth name and differ
        // from firstSteps(3).
        std::vector<std::string> names;
        for (const auto& step : steps)
            if (step.done()) names.push_back(step.name);
        return names;
    };
    auto firstSteps = [&](std::size_t n) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < n; ++i)
            names.push_back(steps[i].name);
        return names;
    };
    // Probes inside the launch: the sleep-timer reset, the root's set-up (its view loads when
    // it becomes the window's root) and the root appearing (the window shown).
    std::map<std::string, std::vector<std::string>> seen;
    // The snapshot expects "sleep timer reset" to be done already, and that probe counts entries
    // in posted_. It therefore relies on the fixture's observer, registered earlier in SetUp,
    // having logged the post before this one runs.
    kit::NotificationCenter::defaultCenter().addObserver(
        lifetime_, "stopTimerUI", nullptr, [&](const kit::Notification&) { seen["stopTimerUI"] = done(); });
    // Wraps the normal builder: it takes the snapshot, then still returns the real interface, so
    // the root page is built as usual.
    kit::ui::InterfaceBuilder::registerBuilder("NavToolsView",
                                               [&](const std::shared_ptr<kit::ui::Responder>& owner) {
                                                   seen["root set-up"] = done();
                                                   return qelu::NavToolsView::interface(owner);
                                               });
    // The root's appearance brings its home page with it, which takes the search toolbar.
    struct ToolbarProbe : qelu::SearchView {
        // May be empty, since the clean-up below resets it while the toolbar lives on;
        // didMoveToSuperview checks for that before calling.
        std::function<void()> moved;
        void didMoveToSuperview() override {
            if (moved) moved();
        }
    };
    auto toolbar = std::make_shared<ToolbarProbe>();
    toolbar->moved = [&] {
        // Keeps the first move only. Later moves of the toolbar would otherwise overwrite the
        // snapshot with one taken after more steps were done.
        if (!seen.count("root appears")) seen["root appears"] = done();
    };
    // Has to happen before launch(), so that the home page picks up this instance as the shared
    // search view.
    kit::setShared<qelu::SearchView>(toolbar);
    // The toolbar outlives this test's locals: its probe goes with them.
    struct ProbeGone {
        std::shared_ptr<ToolbarProbe> toolbar;
        // Declared after seen and done, so it is destroyed before them and the callback is dropped
        // while its captured references are still valid. Being a destructor, it also runs when an
        // ASSERT leaves the test early.
        ~ProbeGone() { toolbar->moved = nullptr; }
    } probeGone{toolbar};
    struct MenuProbeGone {
        // The registered builder captures this test's locals by reference. Putting the plain
        // builder back keeps a later page from calling into variables that are gone.
        ~MenuProbeGone() {
            kit::ui::InterfaceBuilder::registerBuilder("NavToolsView", &qelu::NavToolsView::interface);
        }
    } menuProbeGone;

    auto d = launch();
    ASSERT_EQ(AppDelegate::shared(), d);
    // At the timer reset the list must be exactly "url cache", "per-launch flags", "sleep timer
    // reset". A missing name means a step came too late, an extra one that it came too early.
    EXPECT_EQ(seen["stopTimerUI"], firstSteps(3));
    EXPECT_EQ(seen["root set-up"], firstSteps(8));
    EXPECT_EQ(seen["root appears"], firstSteps(13));
    EXPECT_EQ(done(), firstSteps(steps.size()));

    // The per-launch flags are "yes" only until their readers have had their turn: the root
    // page controller's set-up ("isfirstMv") and the home page's first appearance ("isfirstRec").
    const std::pair<const char*, Value> written[] = {
        {"isfirstMv", "no"},   {"isfirstRec", "no"},           {"sleep_time", 0},  {"sleep_control", "off"},
        {"net_control", "on"}, {"user_select_quality", "vga"}, {"start_times", 1},
    };
    for (const auto& [key, value] : written)
        EXPECT_EQ(setting(key), value) << key;

    // An ASSERT, as the next line indexes objects_[0]. It also shows that a launch posts neither
    // "stopTimer" nor "audioRouteChange".
    ASSERT_EQ(posted_, std::vector<std::string>{"stopTimerUI"});
    EXPECT_EQ(objects_[0], static_cast<const void*>(d.get()));

    auto& analytics = kit::Analytics::shared();
    EXPECT_TRUE(analytics.isStarted());
    EXPECT_TRUE(analytics.isCrashReportEnabled());
    EXPECT_EQ(analytics.appKey(), kit::Config::current().text("analytics_key"));
    EXPECT_EQ(analytics.reportPolicy(), 5);
    EXPECT_EQ(analytics.channelId(), "0");
    EXPECT_EQ(analytics.appVersion(), "2.3.0");
    EXPECT_EQ(kit::AudioSession::shared().category(), kit::AudioSessionCategoryPlayback);
    EXPECT_EQ(kit::WeChatClient::registeredAppId(), kit::Config::current().text("wechat_app_id"));
    EXPECT_TRUE(kit::Reachability::shared()->isNotifying());
    EXPECT_EQ(kit::Application::shared().enabledRemoteNotificationTypes(), 7);

    auto cache = kit::UrlCache::shared();
    ASSERT_TRUE(cache);
    // 4 × 1024 × 1024 = 4194304, and 32 × 1024 × 1024 = 33554432 for the disk capacity.
    EXPECT_EQ(cache->memoryCapacity(), 4194304u);
    EXPECT_EQ(cache->diskCapacity(), 33554432u);
    EXPECT_EQ(cache->diskPath(), kit::Home::caches() + "/nsurlcache");

    ASSERT_TRUE(d->window());
    EXPECT_EQ(kit::ui::keyWindow(), d->window());
    EXPECT_TRUE(d->downloadRecordStore().isPersistent());
    EXPECT_EQ(kit::Application::shared().applicationState(), kit::ApplicationState::Active);
}

TEST_F(AppDelegateTest, SecondLaunchCountsAndKeepsTheUsersChoices) {
    launch();
    // These values differ from what a first launch writes ("on", "vga", "off", 0), so the second
    // launch shows which keys are kept and which are written again.
    StorageTools::saveValueWithKey("net_control", Value("off"));
    StorageTools::saveValueWithKey("user_select_quality", Value("wvga"));
    StorageTools::saveValueWithKey("sleep_control", Value("on"));
    StorageTools::saveValueWithKey("sleep_time", Value(600));
    kit::Application::shared().terminate();

    // A new process on the same home.
    const std::string home = kit::Home::root();
    // Drops the in-memory state as a process exit would. The root is read beforehand and set again
    // afterwards so that the second launch works on the same files.
    kit::resetSharedInstances();
    kit::Home::setRoot(home);
    observe();
    launch();
    // The launch counter goes from 1 to 2 and the two user choices survive, while the sleep pair
    // is reset: a timer does not carry over to a new run.
    EXPECT_EQ(setting("start_times"), Value(2));
    EXPECT_EQ(setting("net_control"), Value("off"));
    EXPECT_EQ(setting("user_select_quality"), Value("wvga"));
    EXPECT_EQ(setting("sleep_control"), Value("off"));
    EXPECT_EQ(setting("sleep_time"), Value(0));
}

TEST_F(AppDelegateTest, AFirstRunInAHomeThatDoesNotExistYetKeepsItsDownloads) {
    // A fresh machine: not even the home folder is there yet.
    const std::string home = kit::Home::root();
    std::error_code ec;
    // The error_code overload reports failure without throwing; the check after it is what stops
    // the test if the folder is still there.
    std::filesystem::remove_all(home, ec);
    ASSERT_FALSE(std::filesystem::exists(home));
    auto d = launch();
    for (const auto& dir :
         {kit::Home::documents(), kit::Home::preferences(), kit::Home::caches(), kit::Home::tmp()})
        EXPECT_TRUE(std::filesystem::is_directory(dir)) << dir;
    // A persistent store shows that the launch made the documents folder before opening the
    // database, because SQLite does not create missing parent folders.
    EXPECT_TRUE(d->downloadRecordStore().isPersistent());

    const auto& mv = server_->catalogue().mvs.at(0);
    auto video = qelu::Video::videoWithDictionary(server_->catalogue().videoJson(mv, server_->baseUrl()));
    qelu::DataManager::sharedInstance()->insertDownloadItem(qelu::DownloadItem(*video, 0));
    // The download runs asynchronously against the test server, so the state is polled. The record
    // is checked for null first, since it may not be there on an early poll.
    ASSERT_TRUE(until([&] {
        auto r = d->downloadRecordStore().object(mv.flvid);
        return r && r->state() == qelu::DownloadState::Finished;
    }));
    kit::Application::shared().terminate();

    // The next run lists it and plays its file.
    kit::resetSharedInstances();
    observe();
    launch();
    auto dm = qelu::DataManager::sharedInstance();
    // Read through the new DataManager after the reset, so the entry has to come from disk and not
    // from objects of the first run.
    auto listed = dm->fetchedResultsController()->fetchedObjects();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->flvid(), mv.flvid);
    EXPECT_EQ(listed[0]->state(), qelu::DownloadState::Finished);
    EXPECT_TRUE(dm->isVideoAlreadyDownload(mv.flvid));
}

TEST_F(AppDelegateTest, LifeCycle) {
    auto d = launch();
    auto& app = kit::Application::shared();

    // The badge is set to a non-zero value first, so that the 0 read after resigning active shows
    // a real change.
    app.setApplicationIconBadgeNumber(5);
    app.resignActive();
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
    app.becomeActive();

    struct Case {
        const char* lock;
        bool keepsDownloading;
    };
    // An unset "lock" behaves like "true": going to the background opens a task. "false" and "no"
    // both leave the count at 0. In all four cases the return to the foreground must end with no
    // task and an invalid identifier.
    for (const Case& c : {Case{nullptr, true}, Case{"true", true}, Case{"false", false}, Case{"no", false}}) {
        SCOPED_TRACE(c.lock ? c.lock : "unset");
        StorageTools::saveValueWithKey("lock", c.lock ? std::optional<Value>(c.lock) : std::nullopt);
        app.enterBackground();
        EXPECT_EQ(app.openBackgroundTaskCount(), c.keepsDownloading ? 1u : 0u);
        EXPECT_EQ(d->backgroundTaskIdentifier() != kit::BackgroundTaskInvalid, c.keepsDownloading);
        app.enterForeground();
        env_->settle();
        EXPECT_EQ(app.openBackgroundTaskCount(), 0u);
        EXPECT_EQ(d->backgroundTaskIdentifier(), kit::BackgroundTaskInvalid);
    }

    // A background entry with a task still stored ends the old one first; expiry ends it too.
    StorageTools::removeValueForKey("lock");
    // Calls the delegate directly, twice, to get a second background entry with no foreground
    // return in between. A count of 1 shows that the first task was ended and not leaked when its
    // identifier was replaced.
    d->applicationDidEnterBackground(app);
    d->applicationDidEnterBackground(app);
    EXPECT_EQ(app.openBackgroundTaskCount(), 1u);
    app.expireBackgroundTasks();
    env_->settle();
    EXPECT_EQ(d->backgroundTaskIdentifier(), kit::BackgroundTaskInvalid);
    d->endBackgroundTask(); // nothing to end: no effect

    // Memory warning: the URL cache's folder and the image memory cache are emptied.
    kit::ImageCache::shared()->store("http://127.0.0.1/p.png", kit::Data{1});
    // Puts a real file in the cache folder, creating the folder first in case nothing has been
    // cached yet, so that the warning has something on disk to remove.
    const std::string cached = kit::UrlCache::shared()->diskPath() + "/entry";
    kit::Files::createDirectories(kit::UrlCache::shared()->diskPath());
    kit::writeFileAtomically(cached, std::string_view("x"));
    app.memoryWarning();
    EXPECT_FALSE(kit::ImageCache::shared()->imageFromMemory("http://127.0.0.1/p.png"));
    EXPECT_FALSE(kit::Files::exists(cached));

    // Remote notifications: a badge clears it; a payload of the wrong kind is ignored.
    app.setApplicationIconBadgeNumber(3);
    app.deliverRemoteNotification(kit::Dictionary{{"aps", "not a dictionary"}});
    EXPECT_EQ(app.applicationIconBadgeNumber(), 3);
    app.deliverRemoteNotification(kit::Dictionary{{"aps", kit::Dictionary{{"alert", "hi"}}}});
    EXPECT_EQ(app.applicationIconBadgeNumber(), 3);
    // The badge drops from 3 to 0, not to the 2 in the payload: the presence of a badge entry
    // clears the icon, and its number is not shown. The alert-only payload before it left the 3
    // alone.
    app.deliverRemoteNotification(kit::Dictionary{{"aps", kit::Dictionary{{"badge", 2}}}});
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);

    // The token becomes lowercase hex with two digits per byte. 0x01 must give "01"; without the
    // leading zero the text would be "ab1ff10".
    app.deliverDeviceToken(kit::Data{0xAB, 0x01, 0xff, 0x10});
    EXPECT_EQ(d->deviceToken(), "ab01ff10");

    // Termination saves the download records.
    qelu::DownloadItem item;
    item.flvid = "v1";
    item.title = "晴天";
    d->downloadRecordStore().insertOrReplace(item);
    app.terminate();
    // A second store opened on the same path reads what was written to the file, so the check does
    // not depend on the delegate's in-memory records.
    qelu::DownloadRecordStore reopened(kit::Home::documents() + "/ClipDeck.sqlite");
    ASSERT_TRUE(reopened.record("v1"));
    EXPECT_EQ(reopened.record("v1")->title, "晴天");
}

TEST_F(AppDelegateTest, SleepTimerCountsTheBackground) {
    auto d = launch();
    posted_.clear();
    auto& app = kit::Application::shared();

    // The length and the switch are stored before startTimer(), and the counter is set to 0 so
    // that the test's seconds and currentTime() agree.
    StorageTools::saveValueWithKey("sleep_time", Value(60));
    StorageTools::saveValueWithKey("sleep_control", Value("on"));
    d->setCurrentTime(0);
    d->startTimer();
    // One tick per second: after 59 the counter is 59 and nothing is posted, and the 60th tick
    // reaches the limit and posts "stopTimer". Five more seconds add no second post, so the timer
    // really ended.
    env_->advance(59);
    EXPECT_EQ(d->currentTime(), 59);
    EXPECT_TRUE(posted_.empty());
    env_->advance(1);
    EXPECT_EQ(posted_, std::vector<std::string>{"stopTimer"});
    EXPECT_EQ(objects_.back(), static_cast<const void*>(d.get()));
    EXPECT_FALSE(d->onTime());
    EXPECT_EQ(setting("sleep_time"), Value(0));
    EXPECT_EQ(setting("sleep_control"), Value("off"));
    env_->advance(5);
    EXPECT_EQ(count("stopTimer"), 1);

    // 60 s timer, 10 s in, 100 s in the background: it stops at the first tick after the return.
    posted_.clear();
    StorageTools::saveValueWithKey("sleep_time", Value(60));
    d->setCurrentTime(0);
    d->startTimer();
    env_->advance(10);
    app.enterBackground();
    // No tick is handled in the background, so nothing is posted although the 60 seconds run out
    // there. The return adds the time away, 10 + 100 = 110, and the next tick finds the limit
    // passed.
    env_->advance(100);
    EXPECT_TRUE(posted_.empty());
    EXPECT_TRUE(d->onTime());
    app.enterForeground();
    EXPECT_EQ(d->currentTime(), 110);
    EXPECT_TRUE(posted_.empty());
    env_->advance(1);
    EXPECT_EQ(posted_, std::vector<std::string>{"stopTimer"});

    // A return while idle resets the two keys and tells the sleep panel.
    posted_.clear();
    // No timer is running here, so the stored "on" is stale. This differs from the return above,
    // where a running timer made the delegate leave the keys alone and post nothing.
    StorageTools::saveValueWithKey("sleep_control", Value("on"));
    app.enterBackground();
    app.enterForeground();
    EXPECT_EQ(posted_, std::vector<std::string>{"stopTimerUI"});
    EXPECT_EQ(setting("sleep_control"), Value("off"));
}

TEST_F(AppDelegateTest, AudioRouteListenerPostsOnlyForAnUnavailableDevice) {
    launch();
    posted_.clear();
    // Plugging in and a category change are route changes as well, but playback need not stop for
    // them. Both must stay silent before the unplugging is tried.
    kit::AudioSession::shared().headphonesPlugged();
    kit::AudioSession::shared().routeChanged(kit::AudioRouteChangeReasonCategoryChange);
    env_->settle();
    EXPECT_TRUE(posted_.empty());
    kit::AudioSession::shared().headphonesUnplugged();
    env_->settle();
    EXPECT_EQ(posted_, std::vector<std::string>{"audioRouteChange"});
    // Unlike the sleep-timer posts, this one has no sender, so an observer filtering on the
    // delegate would miss it.
    EXPECT_EQ(objects_.back(), nullptr);
}

TEST_F(AppDelegateTest, WeChatNotInstalledOffersTheInstallPage) {
    auto d = launch();
    // Set after the launch and before both kinds of send: the video share and the app share each
    // have to check for WeChat and show the alert without sending a request.
    kit::SocialPolicy::shared().weChatInstalled = false;
    qelu::Video video;
    video.title = "晴天";
    video.Web_url = "http://127.0.0.1/v/1.html";
    d->sendVideoContent(video, 0);
    EXPECT_TRUE(kit::WeChatClient::sentRequests().empty());
    auto alerts = kit::ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "提示");
    EXPECT_EQ(alerts[0]->message(), "您尚未安装微信，请先安装");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "取消");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(1), "下载");

    // Cancelling opens nothing. It also removes the first alert, so the next send must leave
    // exactly one visible.
    alerts[0]->dismissWithClickedButtonIndex(0, false);
    EXPECT_TRUE(kit::Application::shared().openedURLs().empty());
    d->sendAppMessageWithType(1);
    ASSERT_EQ(kit::ui::AlertView::visibleAlerts().size(), 1u);
    kit::ui::AlertView::visibleAlerts()[0]->dismissWithClickedButtonIndex(1, false);
    ASSERT_EQ(kit::Application::shared().openedURLs().size(), 1u);
    EXPECT_EQ(kit::Application::shared().openedURLs()[0], kit::WeChatClient::getWXAppInstallUrl());
    // The count covers both dismissals, one cancelled and one accepted, so just one of them
    // recorded the event.
    EXPECT_EQ(kit::Analytics::shared().events("isGoToEvaluate").size(), 1u);
}

TEST_F(AppDelegateTest, WeChatSharesCutOnCharacterBoundaries) {
    auto d = launch();
    qelu::Video video;
    std::string title;
    for (int i = 0; i < 499; ++i)
        title += "晴";
    title += "\U0001F600"; // units 500-501: cutting at 500 would split it
    title += "天天";
    std::string intro(1200, 'a');
    video.title = title;
    video.introduce = intro;
    video.Web_url = "http://127.0.0.1/v/1.html";
    // The second argument is the scene and ends up in the request. The app message that follows
    // uses scene 0, which is why d->scene() reads 0 at the end.
    d->sendVideoContent(video, 1);
    d->sendAppMessageWithType(0);
    auto sent = kit::WeChatClient::sentRequests();
    ASSERT_EQ(sent.size(), 2u);
    // The title has 499 + 2 + 2 = 503 UTF-16 units. A cut at 500 would keep half of the emoji's
    // surrogate pair, so the whole character is dropped and 499 units remain. The introduction has
    // no such pair and is cut from 1200 to exactly 1000.
    EXPECT_EQ(kit::text::utf16Length(sent[0].message.title), 499u);
    EXPECT_EQ(sent[0].message.description, std::string(1000, 'a'));
    EXPECT_EQ(sent[0].message.kind, kit::WXMediaMessage::Kind::Video);
    EXPECT_EQ(sent[0].message.url, "http://127.0.0.1/v/1.html");
    EXPECT_EQ(sent[0].scene, 1);
    EXPECT_FALSE(sent[0].bText);
    EXPECT_EQ(sent[1].message.title, "QeluLyrioiPad版");
    EXPECT_EQ(sent[1].message.description, kit::localizedString("share_content"));
    EXPECT_EQ(sent[1].message.url, kit::localizedString("share_appurl"));
    EXPECT_EQ(sent[1].message.kind, kit::WXMediaMessage::Kind::WebPage);
    EXPECT_EQ(d->scene(), 0);

    // Without a cached MV picture both carry the app's icon; with one, the MV's picture.
    const auto icon = kit::readFile(kit::ui::Image::resourceDirectory() + "/Icon-72@2x.png");
    ASSERT_TRUE(icon);
    ASSERT_GT(icon->size(), 8u);
    // The PNG signature shows that a real image was read, so the comparisons with thumbData are
    // not between two empty or wrong buffers.
    EXPECT_EQ(std::string(icon->begin(), icon->begin() + 4), "\x89PNG");
    EXPECT_EQ(sent[0].message.thumbData, *icon);
    EXPECT_EQ(sent[1].message.thumbData, *icon);
    video.pic = "http://127.0.0.1/pic/cached.jpg";
    const kit::Data picture = {'p', 'i', 'c'};
    // The picture is stored under the same URL as video.pic, and the share finds it there. The
    // bytes need not be an image, as they are passed on unchanged.
    kit::ImageCache::shared()->store(*video.pic, picture);
    d->sendVideoContent(video, 0);
    ASSERT_EQ(kit::WeChatClient::sentRequests().size(), 3u);
    EXPECT_EQ(kit::WeChatClient::sentRequests()[2].message.thumbData, picture);
}

TEST_F(AppDelegateTest, WeChatAnswers) {
    auto d = launch();
    // The real share panel, opened the way each page opens it; its close is what we watch.
    auto panel = qelu::ShareView::sharedInstance();
    int closes = 0;
    kit::NotificationCenter::defaultCenter().addObserver(lifetime_, qelu::ShareView::kRemovedNotification,
                                                         nullptr,
                                                         [&](const kit::Notification&) { ++closes; });

    struct Case {
        int code;
        // scene picks the expected "type" (0 gives "weixin", 1 gives "weixinFriends"). status and
        // uiType choose how the panel is opened and so the "page": status 1 gives "more",
        // otherwise uiType 1 gives "player" and 0 gives "random".
        int scene, status, uiType;
        const char* toast;
        const char* type; // "share" event's "type", or nullptr for none
        const char* page;
    };
    const Case cases[] = {
        {0, 0, 1, 0, "分享成功", "weixin", "more"},   {0, 1, 0, 1, "分享成功", "weixinFriends", "player"},
        {0, 0, 0, 0, "分享成功", "weixin", "random"}, {-2, 0, 0, 0, "取消分享", nullptr, nullptr},
        {-3, 1, 0, 0, "", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        kit::Analytics::shared().clearRecords();
        closes = 0;
        if (c.status == 1)
            panel->showWithViewControllerWithType(d->rootViewController(), -1); // the app, no service yet
        else
            panel->showWithViewControllerWithUIType(d->rootViewController(), c.uiType == 1 ? 1 : 2);
        // The answer built on the next line carries no scene, so this send is what tells the
        // delegate which one the answer belongs to.
        d->sendAppMessageWithType(c.scene);
        d->onResp(kit::WXResponse{kit::WXResponse::Type::SendMessage, c.code, ""});
        // An empty toast in the table stands for the localized error text, not for silence. -2 has
        // its own cancel message, while -3 falls to the general one.
        EXPECT_EQ(toastText(), *c.toast ? std::string(c.toast) : kit::localizedString("share_errortype"));
        auto events = kit::Analytics::shared().events("share");
        if (c.type) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].attributes.at("type"), c.type);
            EXPECT_EQ(events[0].attributes.at("page"), c.page);
        } else {
            EXPECT_TRUE(events.empty());
        }
        // Success, cancel and error must each close the panel exactly once; only a success records
        // a share event.
        EXPECT_EQ(closes, 1);
        EXPECT_FALSE(panel->isOpen());
    }

    // Other answers are ignored entirely.
    panel->showWithViewControllerWithUIType(d->rootViewController(), 1);
    closes = 0;
    kit::Analytics::shared().clearRecords();
    // Removes the toasts of the cases above; otherwise toastText() would return an old one and the
    // check for silence would fail.
    kit::ui::ProgressHUD::hideAllHUDsForView(*kit::ui::keyWindow(), false);
    d->onResp(kit::WXResponse{kit::WXResponse::Type::Other, 0, ""});
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(panel->isOpen());
    EXPECT_EQ(toastText(), "");
    EXPECT_TRUE(kit::Analytics::shared().events("share").empty());
}

TEST_F(AppDelegateTest, OpenUrlReachesOnlyTheClientOfItsScheme) {
    auto d = launch();
    kit::SocialPolicy::shared().setAnswer(kit::SocialKit::WeChat, kit::SocialAnswer::Approve);
    d->sendAppMessageWithType(0);
    // Advancing just past the policy's delay lets the approved answer arrive, which shows that the
    // normal route works before the wrong URLs are tried.
    env_->advance(kit::SocialPolicy::kDefaultDelay + 0.1); // the WeChat answer comes back as an opened URL
    EXPECT_EQ(toastText(), "分享成功");

    kit::ui::ProgressHUD::hideAllHUDsForView(*kit::ui::keyWindow(), false);
    const auto& config = kit::Config::current();
    const std::string wechat = config.text("wechat_app_id");
    // The Sina Weibo session hears only its own scheme, whatever else comes: a sign-on under
    // way (a test says a Weibo app is installed) ends only with its answer.
    auto& app = kit::Application::shared();
    // With the scheme reported as installed, logIn() hands over to the Weibo app and stays
    // pending, which gives the test a state that a wrongly routed URL would end.
    app.setInstalledScheme("sinaweibohdsso", true);
    auto session = d->sinaWeibo();
    session->logIn();
    ASSERT_TRUE(session->isSSOLoggingIn());
    const std::string sina =
        "sinaweibosso." + config.text("sina_app_key") + "://response?sso_error_user_cancelled=1";
    const std::string qqLogin =
        kit::QQLoginClient::loginScheme(config.text("qq_app_id")) + "://qzapp/auth?x=1";
    const std::string qqShare = kit::QQMessagingClient::shareScheme() + "://response_from_qq?x=1";
    // Near misses on purpose: the WeChat id sits in the path of an http URL, and "sinaweibosso.1"
    // has the right prefix with another key. Matching by substring or prefix would let them
    // through.
    for (const std::string& url :
         {"http://127.0.0.1/" + wechat + "://platformId=wechat?seq=1",
          std::string("sinaweibosso.1://platformId=wechat?sso_error_user_cancelled=1"),
          std::string("other://x"), qqLogin, qqShare}) {
        EXPECT_TRUE(app.handOffURL(url)) << url;
    }
    env_->settle();
    EXPECT_EQ(toastText(), "");
    EXPECT_TRUE(session->isSSOLoggingIn());
    EXPECT_TRUE(app.handOffURL(sina));
    env_->settle();
    EXPECT_FALSE(session->isSSOLoggingIn());
    app.setInstalledScheme("sinaweibohdsso", false);

    // A WeChat answer in a URL of another client's scheme is not WeChat's.
    d->sendAppMessageWithType(0);
    // The count of requests sent so far serves as the number of the one just sent, so the URL
    // matches a pending request in everything but its scheme.
    const auto seq = kit::WeChatClient::sentRequests().size();
    kit::Application::shared().handOffURL("sinaweibosso." + config.text("sina_app_key") +
                                          "://platformId=wechat?seq=" + std::to_string(seq) + "&errCode=0");
    env_->settle();
    EXPECT_EQ(toastText(), "");
    // The real answer still arrives and shows its toast, so the misrouted URL neither completed
    // nor used up the pending request.
    env_->advance(kit::SocialPolicy::kDefaultDelay + 0.1);
    EXPECT_EQ(toastText(), "分享成功");
}

TEST_F(AppDelegateTest, UnreadableRecordStoreIsReportedAndLeftUntouched) {
    const std::string path = kit::Home::documents() + "/ClipDeck.sqlite";
    const std::string garbage = "not a database, but somebody's records";
    // Written before the launch, so the store meets a file that is not a database when it first
    // opens.
    ASSERT_TRUE(kit::writeFileAtomically(path, std::string_view(garbage)));
    auto d = launch();
    EXPECT_FALSE(d->downloadRecordStore().isPersistent());
    EXPECT_EQ(toastText(), "下载记录读取失败");
    qelu::DownloadItem item;
    item.flvid = "v1";
    // Without a usable file the store still takes records in memory, so the session can go on.
    // Terminating must not write them over the old content, which is compared as text afterwards.
    EXPECT_TRUE(d->downloadRecordStore().insertOrReplace(item));
    EXPECT_EQ(d->downloadRecordStore().records().size(), 1u);
    kit::Application::shared().terminate();
    EXPECT_EQ(kit::readTextFile(path), garbage);

    // A store of a newer schema is not touched either.
    const std::string newer = kit::Home::documents() + "/newer.sqlite";
    {
        // The inner block closes the database before its bytes are read, so the comparison covers
        // a finished file. Version 9 marks it as newer than the store can handle, and opening it
        // must change nothing.
        kit::sqlite::Database db(newer);
        ASSERT_TRUE(db.exec("CREATE TABLE t (x); PRAGMA user_version = 9"));
    }
    auto before = kit::readFile(newer);
    qelu::DownloadRecordStore store(newer);
    EXPECT_FALSE(store.isPersistent());
    EXPECT_EQ(kit::readFile(newer), before);
}

} // namespace
