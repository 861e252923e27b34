#pragma once
// What the movie player shows: the latest decoded frame, aspect-fit on black (the simulation
// draws a test picture with the time instead). It is marked for redrawing only when there is a
// new frame to show.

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
    // The dump tells what the movie does: " state=playing|paused|stopped|gone time=SECONDS".
    void dumpAttributes(std::string& out) const override;

private:
    std::weak_ptr<int> alive_;
    const MoviePlayer* player_;
};

} // namespace kit
