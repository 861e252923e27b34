/*
 * Stores a clamped volume and announces each change by a task posted to the main loop.
 */
#include "kit/media/MusicPlayer.h"

#include "kit/base/Shared.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/runtime/RunLoop.h"

#include <algorithm>
#include <cmath>

namespace kit {

MusicPlayer& MusicPlayer::applicationMusicPlayer() { return *kit::shared<MusicPlayer>(); }

void MusicPlayer::setVolume(float volume) {
    // NaN passes through std::clamp and equals nothing, so it must stop here.
    if (std::isnan(volume)) return;
    volume = std::clamp(volume, 0.0f, 1.0f);
    if (volume == volume_) return;
    volume_ = volume;
    // The task carries its own volume, so two quick changes post both values.
    std::weak_ptr<int> alive = alive_;
    const void* sender = this;
    RunLoop::main().post([alive, sender, volume] {
        if (alive.expired()) return;
        Dictionary info;
        info[AudioVolumeNotificationParameter] = double(volume);
        NotificationCenter::defaultCenter().post(SystemVolumeDidChangeNotification, sender, info);
    });
}

} // namespace kit
