#include "src/app/AppDelegate.h"

#include "src/account/AccountTools.h"
#include "src/account/SinaWeibo.h"
#include "src/app/MVRootViewController.h"
#include "src/app/RootPages.h"
#include "src/model/Video.h"
#include "src/offline/DataManager.h"
#include "src/offline/DownloadNetTools.h"
#include "src/offline/DownloadRecordStore.h"
#include "src/player/MoodManager.h"
#include "src/player/PlayRecordManager.h"
#include "src/player/VideoPlayer.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"
#include "src/services/ActiveClientTool.h"
#include "src/services/AppUpdateTools.h"
#include "src/services/SwitchManager.h"
#include "src/services/VVTools.h"
#include "src/share/ShareView.h"
#include "src/songlists/SongListManager.h"

#include "kit/base/Config.h"
#include "kit/base/FileIO.h"
#include "kit/base/Log.h"
#include "kit/base/Shared.h"
#include "kit/base/Strings.h"
#include "kit/base/Text.h"
#include "kit/media/AudioSession.h"
#include "kit/net/CookieStore.h"
#include "kit/net/ImageCache.h"
#include "kit/net/Reachability.h"
#include "kit/net/UrlCache.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/runtime/RunLoop.h"
#include "kit/services/Analytics.h"
#include "kit/services/PushService.h"
#include "kit/services/QQClient.h"
#include "kit/services/SocialURL.h"
#include "kit/storage/Home.h"
#include "kit/ui/Image.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

namespace qelu {

using kit::Value;

namespace {

// The registry keeps the delegate alive; the application only refers to it.
struct DelegateHolder {
    std::shared_ptr<AppDelegate> delegate;
};

void post(const char* name, const void* object) {
    kit::NotificationCenter::defaultCenter().post(name, object);
}

// ---- Steps of the start-up and life-cycle code, each a named place that hands the work to
// the area it belongs to.

// The root page controller; its pages come once it is the window's root (its view, and so
// its set-up, is loaded then, before the pages exist).
std::shared_ptr<kit::ui::ViewController> makeRootPageController() {
    return std::make_shared<MVRootViewController>();
}
void installRootPages(const std::shared_ptr<kit::ui::ViewController>& root) {
    if (auto pages = std::dynamic_pointer_cast<MVRootViewController>(root))
        pages->setViewControllers(makeRootPages());
}
// The download engine.
void startOfflineQueue() {
    DataManager::sharedInstance()->startDownload();
}
void pauseAllDownload() {
    DataManager::sharedInstance()->pauseAllDownload();
}
void resumeAllDownloadPassivePause() {
    DataManager::sharedInstance()->resumeAllDownloadPassivePause();
}
void fetchSongListsAndMoodTags() {
    auto store = SongListManager::sharedInstance();
    store->doGetAllSongList();
    store->doGetMoodTags();
}

} // namespace

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() {
    if (sleepTimer_) sleepTimer_->invalidate();
}

std::shared_ptr<AppDelegate> AppDelegate::shared() {
    return std::dynamic_pointer_cast<AppDelegate>(kit::Application::shared().delegate());
}

std::shared_ptr<AppDelegate> AppDelegate::install() {
    auto holder = kit::shared<DelegateHolder>();
    if (!holder->delegate) holder->delegate = std::make_shared<AppDelegate>();
    kit::Application::shared().setDelegate(holder->delegate);
    return holder->delegate;
}

// ---- Start-up

bool AppDelegate::applicationDidFinishLaunchingWithOptions(kit::Application& app, const kit::Dictionary&) {
    // Every store below opens its file under the home: on a first run the folders must be
    // there before any of them looks (a store that finds no folder would run from memory and
    // lose what it keeps).
    if (!kit::Home::ensureFolders())
        kit::logError("app", "cannot make the home folders under " + kit::Home::root());
    // The order below is the launch order the pages rely on; don't shuffle it.
    // The shared URL cache.
    kit::UrlCache::setShared(
        std::make_shared<kit::UrlCache>(kit::UrlCache::kAppMemoryCapacity, kit::UrlCache::kAppDiskCapacity,
                                        kit::Home::caches() + "/" + kit::UrlCache::kAppFolderName));
    // Where the platform kept the picture cache and the cookies of the site login: under the
    // app's home, so pictures survive a restart and the site session does too.
    kit::ImageCache::shared()->setDiskFolder(kit::Home::caches() + "/ImageCache");
    kit::CookieStore::shared()->setPersistentPath(kit::Home::path("Library/Cookies/cookies.txt"));
    // Per-launch flags the launch pictures and the home page turn to "no".
    StorageTools::saveValueWithKey("isfirstMv", Value("yes"));
    StorageTools::saveValueWithKey("isfirstRec", Value("yes"));
    // No sleep timer survives a launch.
    if (!onTime_) {
        resetSleepSettings();
        post("stopTimerUI", this);
    }
    // Downloading over the mobile network is allowed unless the person turned it off.
    if (StorageTools::stringForKey("net_control") != "off")
        StorageTools::saveValueWithKey("net_control", Value("on"));
    // Usage and crash reporting.
    const auto& config = kit::Config::current();
    auto& analytics = kit::Analytics::shared();
    analytics.setCrashReportEnabled(true);
    analytics.setAppVersion(config.infoValue("CFBundleShortVersionString").value_or(""));
    analytics.startWithAppKey(config.text("analytics_key"), 5, Tools::getFrom());
    // Playback audio, and the headphones listener.
    kit::AudioSession::shared().setCategory(kit::AudioSessionCategoryPlayback);
    installAudioRouteListener();
    // The social clients.
    kit::WeChatClient::registerApp(config.text("wechat_app_id"));
    initThridSDK();
    // The window and the root page controller with its pages.
    window_ = std::make_shared<kit::ui::Window>();
    window_->setBackgroundColor(kit::ui::Color::black());
    rootViewController_ = makeRootPageController();
    if (rootViewController_) window_->setRootViewController(rootViewController_);
    installRootPages(rootViewController_);
    // The playback quality a person never chose.
    if (!StorageTools::valueForKey("user_select_quality"))
        StorageTools::saveValueWithKey("user_select_quality", Value("vga"));
    // Network watching: the one monitor of the general connection, started once.
    DownloadNetTools::sharedInstance()->networkChange();
    // The offline queue resumes (the records are opened first).
    (void)downloadRecordStore();
    startOfflineQueue();
    // Song lists and mood tags, for the pages that list them.
    fetchSongListsAndMoodTags();
    window_->makeKeyAndVisible();
    app.setKeyWindowSlot(window_);
    // The launch count the rating prompt reads.
    auto times = StorageTools::valueForKey("start_times");
    StorageTools::saveValueWithKey("start_times", Value((times ? times->integerValue() : 0) + 1));
    // Start-up services, push registration and the feature switches.
    startStartUpServices();
    // The token comes back through the application, to the push registration.
    kit::PushService::shared().registerForRemoteNotifications(kit::RemoteNotificationTypeBadge |
                                                              kit::RemoteNotificationTypeSound |
                                                              kit::RemoteNotificationTypeAlert);
    checkSwitches();

    if (!downloadRecordStore().isPersistent()) Tools::showToastInWindow("下载记录读取失败");
    return true;
}

void AppDelegate::startStartUpServices() {
    deviceTokenTools_ = std::make_shared<DeviceTokenTools>();
    activeClientTool_ = ActiveClientTool::make();
    auto& update = appUpdateTools();
    if (auto root = std::dynamic_pointer_cast<MVRootViewController>(rootViewController_))
        update->showWithVC(root);
    update->checkUpdate();
}

void AppDelegate::checkSwitches() {
    switchManager_ = SwitchManager::make();
    switchManager_->checkSwitch();
}

const std::shared_ptr<AppUpdateTools>& AppDelegate::appUpdateTools() {
    if (!appUpdateTools_) appUpdateTools_ = AppUpdateTools::make();
    return appUpdateTools_;
}

void AppDelegate::installAudioRouteListener() {
    kit::AudioSession::shared().addRouteChangeListener(weak_from_this(), [](const kit::Dictionary& change) {
        const Value* reason = kit::find(change, kit::AudioRouteChangeReasonKey);
        if (reason && reason->intValue() == kit::AudioRouteChangeReasonOldDeviceUnavailable)
            post("audioRouteChange", nullptr);
    });
}

void AppDelegate::initThridSDK() {
    if (sinaWeibo_) return;
    const auto& config = kit::Config::current();
    sinaWeibo_ = SinaWeibo::make(config.text("sina_app_key"), config.text("sina_app_secret"),
                                 config.text("sina_redirect_uri"));
}

std::shared_ptr<SinaWeibo> AppDelegate::sinaWeibo() {
    if (!sinaWeibo_) initThridSDK();
    return sinaWeibo_;
}

// ---- Life cycle

void AppDelegate::applicationWillResignActive(kit::Application& app) {
    app.setApplicationIconBadgeNumber(0);
}

void AppDelegate::applicationDidEnterBackground(kit::Application& app) {
    pauseTimer();
    if (!isMultitaskingSupported()) return;
    auto lock = StorageTools::stringForKey("lock");
    if (lock && *lock != "true") {
        pauseAllDownload();
        return;
    }
    // An older task is ended first: a new identifier must not orphan it.
    if (backgroundTask_ != kit::BackgroundTaskInvalid) {
        app.endBackgroundTask(backgroundTask_);
        backgroundTask_ = kit::BackgroundTaskInvalid;
    }
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    backgroundTask_ = app.beginBackgroundTask([weak] {
        if (auto self = weak.lock()) self->endBackgroundTask();
    });
}

void AppDelegate::applicationWillEnterForeground(kit::Application&) {
    if (backgroundTask_ != kit::BackgroundTaskInvalid) endBackgroundTask();
    if (!onTime_) {
        resetSleepSettings();
        post("stopTimerUI", this);
        return;
    }
    const double away = backDate_ ? kit::RunLoop::main().now() - *backDate_ : 0;
    currentTime_ = kit::text::toInt64(away + double(currentTime_));
    startTimer();
}

void AppDelegate::applicationDidBecomeActive(kit::Application&) {
    if (Tools::reachabilityStatus() == 2) resumeAllDownloadPassivePause();
    if (activeClientTool_) activeClientTool_->activeClient();
    // The uploads that waited for a network.
    MoodManager::sharedInstance()->uploadLocal();
    PlayRecordManager::sharedInstance()->uploadOfflinePlayRecord();
    VVTools::sharedInstance()->reportOfflineVV();
}

void AppDelegate::applicationWillTerminate(kit::Application&) {
    // A playing MV stops here, its place kept in the history, and its movie player lets go of
    // the stream and the sound before the process ends. An engine never started stays unmade.
    if (auto engine = kit::shared<VideoPlayer>(); engine->player()) engine->stop();
    saveContext();
}

void AppDelegate::applicationDidReceiveMemoryWarning(kit::Application&) {
    if (auto cache = kit::UrlCache::shared()) cache->removeAllCachedResponses();
    kit::ImageCache::shared()->clearMemory();
}

bool AppDelegate::isMultitaskingSupported() const {
    return kit::Application::shared().isMultitaskingSupported();
}

void AppDelegate::endBackgroundTask() {
    const auto task = backgroundTask_;
    if (task == kit::BackgroundTaskInvalid) return;
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    kit::RunLoop::main().post([weak, task] {
        kit::Application::shared().endBackgroundTask(task);
        auto self = weak.lock();
        // A task begun meanwhile is not this one.
        if (self && self->backgroundTask_ == task) self->backgroundTask_ = kit::BackgroundTaskInvalid;
    });
}

// ---- Open URL, push

bool AppDelegate::applicationHandleOpenURL(kit::Application&, const std::string& url) {
    // Each client sees only the answers of its own scheme.
    const auto& config = kit::Config::current();
    if (kit::social_url::hasScheme(url, kit::QQLoginClient::loginScheme(config.text("qq_app_id")))) {
        (void)AccountTools::sharedInstance()->qqLoginClient().handleOpenURL(url);
    } else if (kit::social_url::hasScheme(url, kit::QQMessagingClient::shareScheme())) {
        // The account tools hear every QQ share's answer, and pass it to the share's receiver.
        kit::QQMessagingClient::handleOpenURL(url, AccountTools::sharedInstance());
    } else if (kit::social_url::hasScheme(url, config.text("wechat_app_id"))) {
        kit::WeChatClient::handleOpenURL(url, shared_from_this());
    } else if (kit::social_url::hasScheme(url, "sinaweibosso." + config.text("sina_app_key"))) {
        (void)sinaWeibo()->handleOpenURL(url);
    }
    return true;
}

bool AppDelegate::applicationOpenURL(kit::Application& app, const std::string& url, const std::string&,
                                     const kit::Value&) {
    return applicationHandleOpenURL(app, url);
}

void AppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(kit::Application&,
                                                                              const kit::Data& token) {
    deviceToken_ = Tools::getDevicetoken(token);
    if (deviceTokenTools_)
        deviceTokenTools_->uploadDeviceTokenWithTarget(weak_from_this(), "uploadDeviceTokenFinish",
                                                       "uploadDeviceTokenFail", deviceToken_);
}

std::function<void()> AppDelegate::operationNamed(std::string_view name) {
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    if (name == "uploadDeviceTokenFinish")
        return [weak] {
            if (auto self = weak.lock()) self->uploadDeviceTokenFinish();
        };
    if (name == "uploadDeviceTokenFail")
        return [weak] {
            if (auto self = weak.lock()) self->uploadDeviceTokenFail();
        };
    return {};
}

void AppDelegate::applicationDidReceiveRemoteNotification(kit::Application& app,
                                                          const kit::Dictionary& payload) {
    const Value* aps = kit::find(payload, "aps");
    if (!aps || !aps->isDictionary()) return;
    if (aps->find("badge")) app.setApplicationIconBadgeNumber(0);
}

// ---- Sleep timer

void AppDelegate::resetSleepSettings() {
    StorageTools::saveValueWithKey("sleep_time", Value(0));
    StorageTools::saveValueWithKey("sleep_control", Value("off"));
}

void AppDelegate::startTimer() {
    if (sleepTimer_) sleepTimer_->invalidate();
    sleepTimer_ = kit::RunLoop::main().schedule(1.0, true, weak_from_this(), [this] { didTime(); });
    onTime_ = true;
}

void AppDelegate::didTime() {
    ++currentTime_;
    auto limit = StorageTools::valueForKey("sleep_time");
    if (currentTime_ >= (limit ? limit->integerValue() : 0)) {
        onTime_ = false;
        stopTimer();
    }
}

void AppDelegate::stopTimer() {
    if (sleepTimer_) {
        sleepTimer_->invalidate();
        sleepTimer_.reset();
    }
    post("stopTimer", this);
    resetSleepSettings();
}

void AppDelegate::pauseTimer() {
    if (!sleepTimer_) return;
    sleepTimer_->invalidate();
    sleepTimer_.reset();
    backDate_ = kit::RunLoop::main().now();
}

void AppDelegate::cancelTimer() {
    if (sleepTimer_) {
        sleepTimer_->invalidate();
        sleepTimer_.reset();
    }
    onTime_ = false;
    backDate_.reset();
}

// ---- Download records

std::string AppDelegate::applicationDocumentsDirectory() {
    return kit::Home::documents();
}

DownloadRecordStore& AppDelegate::downloadRecordStore() {
    // One store for the whole app: the download engine and the offline screen share it.
    if (!store_) store_ = DownloadRecordStore::sharedStore();
    return *store_;
}

void AppDelegate::saveContext() {
    if (store_ && store_->hasChanges()) store_->save();
    // The process may end right after: what was saved reaches the file first.
    if (store_) store_->flush();
}

// ---- WeChat

bool AppDelegate::checkWeixin() {
    if (kit::WeChatClient::isWXAppInstalled()) return true;
    auto alert = std::make_shared<kit::ui::AlertView>("提示", "您尚未安装微信，请先安装", "取消",
                                                      std::vector<std::string>{"下载"});
    alert->setTag(1);
    alert->setDelegate(shared_from_this());
    alert->show();
    return false;
}

void AppDelegate::alertViewClickedButtonAtIndex(kit::ui::AlertView& alert, int index) {
    if (alert.tag() != 1 || index != 1) return;
    kit::Application::shared().openURL(kit::WeChatClient::getWXAppInstallUrl());
    kit::Analytics::shared().event("isGoToEvaluate");
}

namespace {
kit::Data defaultThumbnail() {
    return kit::readFile(kit::ui::Image::resourceDirectory() + "/Icon-72@2x.png").value_or(kit::Data{});
}
} // namespace

bool AppDelegate::sendWeChat(kit::WXMediaMessage message, int scene) {
    kit::WXSendMessageRequest request;
    request.bText = false;
    request.message = std::move(message);
    request.scene = scene;
    return kit::WeChatClient::sendReq(request);
}

bool AppDelegate::sendVideoContent(const Video& video, int scene) {
    if (!checkWeixin()) return false;
    scene_ = scene;
    kit::WXMediaMessage message;
    // Cut at character boundaries, counted the platform's way.
    message.title = std::string(kit::text::prefixUtf16(video.title.value_or(""), 500));
    message.description = std::string(kit::text::prefixUtf16(video.introduce.value_or(""), 1000));
    kit::ImageBytes cached = video.pic ? kit::ImageCache::shared()->imageFromCache(*video.pic) : nullptr;
    message.thumbData = cached ? *cached : defaultThumbnail();
    message.kind = kit::WXMediaMessage::Kind::Video;
    message.url = video.Web_url.value_or("");
    return sendWeChat(std::move(message), scene);
}

bool AppDelegate::sendAppMessageWithType(int scene) {
    if (!checkWeixin()) return false;
    scene_ = scene;
    kit::WXMediaMessage message;
    message.title = "QeluLyrioiPad版";
    message.description = kit::localizedString("share_content");
    message.thumbData = defaultThumbnail();
    message.kind = kit::WXMediaMessage::Kind::WebPage;
    message.url = kit::localizedString("share_appurl");
    return sendWeChat(std::move(message), scene);
}

void AppDelegate::onResp(const kit::WXResponse& response) {
    if (response.type != kit::WXResponse::Type::SendMessage) return;
    if (response.errCode == kit::WeChatClient::kErrCodeSuccess) {
        Tools::showToastInWindow("分享成功");
        kit::Analytics::shared().event(
            "share", kit::Dictionary{{"type", scene_ == 0 ? "weixin" : "weixinFriends"},
                                     {"page", ShareView::sharedInstance()->analyticsPage()}});
    } else if (response.errCode == kit::WeChatClient::kErrCodeUserCancel) {
        Tools::showToastInWindow("取消分享");
    } else {
        Tools::showToastInWindow(kit::localizedString("share_errortype"));
    }
    ShareView::sharedInstance()->setCurrentState(0);
}

} // namespace qelu
