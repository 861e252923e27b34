#include "kit/runtime/NotificationCenter.h"

#include "kit/base/Shared.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace kit {

namespace {
// An empty weak_ptr (no owner given) and an expired one look alike through expired();
// ownership order tells them apart.
bool isEmptyWeak(const std::weak_ptr<const void>& w) {
    std::weak_ptr<const void> none;
    return !w.owner_before(none) && !none.owner_before(w);
}
} // namespace

struct NotificationCenter::Impl {
    struct Observer {
        std::uint64_t id = 0;
        std::weak_ptr<const void> owner;
        const void* ownerId = nullptr;
        bool hasOwner = false;
        std::string name;
        const void* sender = nullptr;
        std::function<void(const Notification&)> handler;
        bool removed = false;
    };

    // Guards the list only; handlers run outside it so they may add, remove and post.
    std::recursive_mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers;
    std::uint64_t nextId = 0;

    void removeWhere(const std::function<bool(const Observer&)>& pred) {
        std::lock_guard lock(mutex);
        for (auto& o : observers)
            if (pred(*o)) o->removed = true;
        prune();
    }

    void prune() {
        std::erase_if(observers, [](const std::shared_ptr<Observer>& o) {
            return o->removed || (o->hasOwner && o->owner.expired());
        });
    }
};

NotificationCenter::NotificationCenter() : impl_(std::make_unique<Impl>()) {}
NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    return *shared<NotificationCenter>();
}

std::uint64_t NotificationCenter::addObserver(std::weak_ptr<const void> owner, std::string name,
                                              const void* sender,
                                              std::function<void(const Notification&)> handler) {
    auto o = std::make_shared<Impl::Observer>();
    o->hasOwner = !isEmptyWeak(owner);
    o->ownerId = owner.lock().get();
    o->owner = std::move(owner);
    o->name = std::move(name);
    o->sender = sender;
    o->handler = std::move(handler);
    std::lock_guard lock(impl_->mutex);
    o->id = ++impl_->nextId;
    // An owner that is already gone never observes anything.
    if (o->hasOwner && o->owner.expired()) return o->id;
    impl_->prune();
    impl_->observers.push_back(std::move(o));
    return impl_->observers.back()->id;
}

void NotificationCenter::removeObserver(std::uint64_t id) {
    impl_->removeWhere([id](const Impl::Observer& o) { return o.id == id; });
}

void NotificationCenter::removeObserver(const void* owner) {
    if (!owner) return;
    impl_->removeWhere([owner](const Impl::Observer& o) { return o.hasOwner && o.ownerId == owner; });
}

void NotificationCenter::removeObserver(const void* owner, std::string_view name) {
    if (!owner) return;
    impl_->removeWhere([owner, name](const Impl::Observer& o) {
        return o.hasOwner && o.ownerId == owner && o.name == name;
    });
}

void NotificationCenter::post(std::string name, const void* sender, Dictionary userInfo) {
    post(Notification{std::move(name), sender, std::move(userInfo)});
}

void NotificationCenter::post(const Notification& n) {
    // Who hears a post is decided when it starts: observers added by a handler wait for
    // the next post, observers removed by a handler hear nothing more.
    std::vector<std::shared_ptr<Impl::Observer>> targets;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->prune();
        for (auto& o : impl_->observers)
            if (o->name == n.name && (!o->sender || o->sender == n.object)) targets.push_back(o);
    }
    for (auto& o : targets) {
        std::shared_ptr<const void> keep;
        {
            std::lock_guard lock(impl_->mutex);
            if (o->removed) continue;
            if (o->hasOwner) {
                keep = o->owner.lock();
                if (!keep) {
                    o->removed = true;
                    continue;
                }
            }
        }
        // The handler may remove itself; the copy keeps the callable alive while it runs.
        auto handler = o->handler;
        if (handler) handler(n);
    }
    std::lock_guard lock(impl_->mutex);
    impl_->prune();
}

} // namespace kit
