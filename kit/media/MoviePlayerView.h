#pragma once
// What the movie player shows: a test picture (colour bars, a bar that moves with the time)
// and the current time over the duration, so a desktop window shows playback moving.

#include "kit/ui/View.h"

#include <memory>

namespace kit {

class MoviePlayer;

class MoviePlayerView : public ui::View {
public:
    MoviePlayerView(std::weak_ptr<int> alive, const MoviePlayer* player);
    [[nodiscard]] std::string className() const override { return "MPMovieView"; }
    void draw(ui::GraphicsContext& context, const ui::Rect& rect) override;

    // "01:05 / 03:20"; "--:-- / --:--" before the medium is prepared.
    [[nodiscard]] std::string timeText() const;

private:
    std::weak_ptr<int> alive_;
    const MoviePlayer* player_;
};

} // namespace kit
