/*
 * Drives the reachability monitor, the image cache and the URL cache with the fixture's local
 * server, event loop and paths. All three are reached through shared instances, so state set by
 * one call is what later calls meet. Notifications are checked after the loop settles, while
 * fetched pictures are waited for with a polled condition, because both arrive after the call that
 * causes them. The server's request counts tell a cached answer from a second fetch and show when
 * a request is under way.
 */
#include "NetFixture.h"

#include "kit/base/FileIO.h"
#include "kit/net/ImageCache.h"
#include "kit/net/Reachability.h"
#include "kit/net/UrlCache.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/NotificationCenter.h"

namespace kit_net_test {
namespace {

using kit::ImageBytes;
using kit::ImageCache;
using kit::Reachability;
namespace fs = std::filesystem;

TEST_F(NetTest, ForcedReachabilityChangesPostOneNotificationEach) {
    auto monitor = Reachability::shared();
    EXPECT_EQ(Reachability::status(), kit::ReachableViaWiFi); // the build's "wifi"
    auto owner = std::make_shared<int>(0);
    std::vector<std::pair<int, bool>> seen; // status, on the loop thread
    kit::NotificationCenter::defaultCenter().addObserver(
        owner, Reachability::kReachabilityChangedNotification, nullptr, [&](const kit::Notification& n) {
            EXPECT_EQ(n.object, monitor.get());
            seen.emplace_back(static_cast<const Reachability*>(n.object)->currentReachabilityStatus(),
                              loop_->isLoopThread());
        });
    monitor->setForcedStatus(0); // before the notifier starts: silent
    monitor->setForcedStatus(2);
    monitor->startNotifier();
    loop_->settle();
    EXPECT_TRUE(seen.empty());

    // The handler reads the monitor's status on delivery, not a value carried in the notification,
    // so the loop settles after each real change. Setting 1 and then 0 without settling could
    // record 0 twice.
    monitor->setForcedStatus(1);
    loop_->settle();
    monitor->setForcedStatus(1); // no change, no notification
    monitor->setForcedStatus(0);
    loop_->settle();
    monitor->setForcedStatus(2);
    loop_->settle();
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{1, true}, {0, true}, {2, true}}));
}

// Records what a load delivers: each picture as text in arrival order, and a count of failures.
struct View : kit::ImageLoadTarget {
    std::vector<std::string> shown;
    int failures = 0;
    void imageLoaded(const std::string&, const ImageBytes& bytes) override {
        shown.emplace_back(bytes->begin(), bytes->end());
    }
    void imageLoadFailed(const std::string&) override { ++failures; }
};

TEST_F(NetTest, ImageCacheHitsMemoryThenDiskWithoutASecondFetch) {
    auto cache = ImageCache::shared();
    cache->setDiskFolder(path("Library/Caches/ImageCache"));
    const auto url = server_.url("/image/cover.png");
    auto view = std::make_shared<View>();
    cache->load(view, url);
    // Asserted rather than expected, because the next check indexes the first element.
    ASSERT_TRUE(until([&] { return view->shown.size() == 1; }));
    EXPECT_EQ(view->shown[0], "PNG:cover");
    EXPECT_TRUE(fs::exists(cache->diskPath(url)));

    // Memory: answered synchronously.
    auto again = std::make_shared<View>();
    cache->load(again, url);
    EXPECT_EQ(again->shown, (std::vector<std::string>{"PNG:cover"}));
    // Disk, after a memory warning emptied the memory cache.
    kit::NotificationCenter::defaultCenter().post(kit::ApplicationDidReceiveMemoryWarningNotification);
    // Proves the warning reached the cache; otherwise the lookup below could be answered from
    // memory and say nothing about the disk.
    EXPECT_EQ(cache->imageFromMemory(url), nullptr);
    auto fromDisk = cache->imageFromCache(url);
    ASSERT_NE(fromDisk, nullptr);
    EXPECT_EQ(std::string(fromDisk->begin(), fromDisk->end()), "PNG:cover");
    // Still one request after the first load, the memory hit and the disk hit.
    EXPECT_EQ(server_.count("/image/cover.png"), 1);

    // Entries older than seven days of kit clock time go.
    loop_->advance(ImageCache::kMaxAge + 60);
    cache->cleanExpired();
    // A copy left in memory could answer the lookup below and hide whether the disk entry went.
    cache->clearMemory();
    EXPECT_EQ(cache->imageFromCache(url), nullptr);
}

TEST_F(NetTest, ReusedViewNeverGetsTheCancelledImage) {
    auto cache = ImageCache::shared();
    auto view = std::make_shared<View>();
    cache->load(view, server_.url("/image/slow.png"));
    // The slow request must be at the server before the view is reused, so that a fetch already
    // under way is the one replaced.
    ASSERT_TRUE(until([&] { return server_.count("/image/slow.png") == 1; }));
    cache->load(view, server_.url("/image/fresh.png")); // cell reuse: the new load replaces the old
    ASSERT_TRUE(until([&] { return view->shown.size() == 1; }));
    server_.openGate();
    // The picture turning up in memory marks the end of the old fetch. Checking the view any
    // earlier could pass merely because the reply had not come yet.
    bool slowCached =
        until([&] { return cache->imageFromMemory(server_.url("/image/slow.png")) != nullptr; });
    EXPECT_TRUE(slowCached);                                         // the old fetch still fills the cache...
    EXPECT_EQ(view->shown, (std::vector<std::string>{"PNG:fresh"})); // ...but never reaches the view

    // Only http and https are fetched; a failure leaves the placeholder.
    auto other = std::make_shared<View>();
    cache->load(other, "file:///etc/passwd");
    loop_->settle();
    EXPECT_EQ(other->failures, 1);
    EXPECT_TRUE(other->shown.empty());
}

TEST_F(NetTest, UrlCacheIsInstalledAndEmptied) {
    auto cache =
        std::make_shared<kit::UrlCache>(kit::UrlCache::kAppMemoryCapacity, kit::UrlCache::kAppDiskCapacity,
                                        path(std::string("Library/Caches/") + kit::UrlCache::kAppFolderName));
    kit::UrlCache::setShared(cache);
    // Puts a file straight into the cache's folder, so that emptying it has something to remove.
    ASSERT_TRUE(kit::writeFileAtomically(cache->diskPath() + "/entry", std::string("x")));
    kit::UrlCache::shared()->removeAllCachedResponses();
    EXPECT_TRUE(fs::is_empty(cache->diskPath()));
    EXPECT_EQ(kit::UrlCache::shared()->diskCapacity(), 32u * 1024 * 1024);
}

} // namespace
} // namespace kit_net_test
