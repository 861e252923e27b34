#pragma once
// The application music player's volume, 0…1. Every change, made by the app or by the
// hardware buttons (the host, the script's `volume X`, tests), posts the system volume
// notification on the main loop, after the call that made it.

#include <memory>

namespace kit {

inline constexpr const char* SystemVolumeDidChangeNotification = "AVSystemController_SystemVolumeDidChangeNotification";
inline constexpr const char* AudioVolumeNotificationParameter = "AVSystemController_AudioVolumeNotificationParameter";

class MusicPlayer {
public:
    static constexpr float kDefaultVolume = 0.5f;
    // One press of a hardware volume button.
    static constexpr float kButtonStep = 1.0f / 16;

    // The process-wide player (a kit::shared instance).
    static MusicPlayer& applicationMusicPlayer();

    [[nodiscard]] float volume() const { return volume_; }
    // Clamped to [0, 1]; a value equal to the current one changes nothing and posts nothing.
    void setVolume(float volume);

    // Hardware buttons and the script.
    void hardwareVolumeChange(float volume) { setVolume(volume); }
    void volumeUp() { setVolume(volume_ + kButtonStep); }
    void volumeDown() { setVolume(volume_ - kButtonStep); }

private:
    float volume_ = kDefaultVolume;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace kit
