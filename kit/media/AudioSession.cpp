/*
 * Records the category and active flag, and passes route changes on to listeners. routeChanged()
 * only posts to the main loop; there the listeners are called first, then the default
 * NotificationCenter, with the same dictionary. The posted work holds alive_ weakly and stops once
 * the session is gone.
 */
#include "kit/media/AudioSession.h"

#include "kit/base/Log.h"
#include "kit/base/Shared.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/runtime/RunLoop.h"

#include <algorithm>

namespace kit {

AudioSession& AudioSession::shared() { return *kit::shared<AudioSession>(); }

bool AudioSession::setCategory(std::string category) {
    if (category.empty()) return false;
    category_ = std::move(category);
    return true;
}

bool AudioSession::setActive(bool active) {
    active_ = active;
    return true;
}

void AudioSession::addRouteChangeListener(std::weak_ptr<const void> owner, RouteChangeListener listener) {
    // Read before the move below empties `owner`. The address is kept separately because an
    // expired weak pointer no longer yields it, and removal matches on it.
    const void* id = owner.lock().get();
    listeners_.push_back({std::move(owner), id, std::move(listener)});
}

void AudioSession::removeRouteChangeListeners(const void* owner) {
    std::erase_if(listeners_, [&](const Listener& l) { return l.ownerId == owner; });
}

void AudioSession::routeChanged(int reason) {
    logInfo("audio", "route change, reason " + std::to_string(reason));
    std::weak_ptr<int> alive = alive_;
    RunLoop::main().post([this, alive, reason] {
        if (alive.expired()) return;
        Dictionary change;
        change[AudioRouteChangeReasonKey] = reason;
        std::erase_if(listeners_, [](const Listener& l) { return l.owner.expired(); });
        auto listeners = listeners_; // a listener may add or remove listeners
        for (const auto& l : listeners) {
            if (alive.expired()) return;
            if (auto keep = l.owner.lock()) l.fn(change);
        }
        if (!alive.expired()) NotificationCenter::defaultCenter().post(AudioSessionRouteChangeNotification, nullptr, change);
    });
}

} // namespace kit
