#pragma once
// What a movie player's backend does (inside kit/media only). The player keeps what the app
// set (URL, source type, initial time) and the states it reports; the backend reads those and
// reports changes through MoviePlayer::report...(), which post the notifications.

#include "kit/media/MoviePlayer.h"
#include "kit/ui/Geometry.h"

#include <optional>

namespace kit {

namespace ui {
class GraphicsContext;
}

class MovieEngine {
public:
    virtual ~MovieEngine() = default;

    // A new content URL: back to nothing prepared (the player has reset its states).
    virtual void reset() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // Not NaN; before the medium is prepared it is where playback will begin.
    virtual void seek(double seconds) = 0;

    [[nodiscard]] virtual bool isPrepared() const = 0;
    [[nodiscard]] virtual bool hasReadHeader() const = 0;
    [[nodiscard]] virtual double currentTime() const = 0; // NaN until prepared
    [[nodiscard]] virtual double duration() const = 0;
    [[nodiscard]] virtual double playableDuration() const = 0;

    // 0…1.
    virtual void setVolume(double volume) = 0;
    [[nodiscard]] virtual MovieFrameStatistics frameStatistics() const { return {}; }
    // The audio output's volume, 0…1, when the backend has one.
    [[nodiscard]] virtual std::optional<double> outputVolume() const { return std::nullopt; }
    // Test controls: a load state as if the medium had reported it; the end of playback now.
    virtual void forceLoadState(int state) = 0;
    virtual void forceFinish(int reason) = 0;

    // The picture within `bounds` of the player's view.
    virtual void draw(ui::GraphicsContext& context, const ui::Rect& bounds) = 0;
};

} // namespace kit
