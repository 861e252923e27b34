#include "kit/media/MoviePlayerView.h"

#include "kit/base/Text.h"
#include "kit/media/MoviePlayer.h"
#include "kit/ui/Graphics.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

std::string clockText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return "--:--";
    const auto whole = text::toInt64(seconds);
    return text::format("%02lld:%02lld", static_cast<long long>(whole / 60), static_cast<long long>(whole % 60));
}

} // namespace

MoviePlayerView::MoviePlayerView(std::weak_ptr<int> alive, const MoviePlayer* player)
    : alive_(std::move(alive)), player_(player) {
    setUserInteractionEnabled(false);
    setBackgroundColor(ui::Color::black());
}

std::string MoviePlayerView::timeText() const {
    if (alive_.expired() || !player_->isPreparedToPlay()) return "--:-- / --:--";
    return clockText(player_->currentPlaybackTime()) + " / " + clockText(player_->duration());
}

void MoviePlayerView::draw(ui::GraphicsContext& context, const ui::Rect& rect) {
    (void)rect;
    const ui::Rect b = bounds();
    if (b.size.width <= 0 || b.size.height <= 0) return;
    if (alive_.expired() || !player_->isPreparedToPlay()) {
        context.fillRect(b, ui::Color::black());
        return;
    }
    // Colour bars over the upper two thirds.
    static const ui::Color bars[] = {
        ui::Color(0.75, 0.75, 0.75), ui::Color(0.75, 0.75, 0), ui::Color(0, 0.75, 0.75), ui::Color(0, 0.75, 0),
        ui::Color(0.75, 0, 0.75),    ui::Color(0.75, 0, 0),    ui::Color(0, 0, 0.75),
    };
    const double barHeight = b.size.height * 2 / 3;
    const double barWidth = b.size.width / 7;
    for (int i = 0; i < 7; ++i)
        context.fillRect({b.origin.x + barWidth * i, b.origin.y, barWidth + 0.5, barHeight}, bars[i]);
    context.fillRect({b.origin.x, b.origin.y + barHeight, b.size.width, b.size.height - barHeight},
                     ui::Color(0.08, 0.08, 0.1));

    // A white bar whose position is the share of the medium played, and the buffer behind it.
    const double duration = player_->duration();
    const double current = player_->currentPlaybackTime();
    const double playable = player_->playableDuration();
    const double trackY = b.origin.y + barHeight + 12;
    if (duration > 0) {
        context.fillRect({b.origin.x, trackY, b.size.width * std::min(1.0, playable / duration), 6},
                         ui::Color(0.4, 0.4, 0.45));
        const double x = b.size.width * std::clamp(std::isfinite(current) ? current / duration : 0.0, 0.0, 1.0);
        context.fillRect({b.origin.x, trackY, x, 6}, ui::Color::whiteColor());
        context.fillRect({b.origin.x + x - 3, b.origin.y, 6, barHeight}, ui::Color::whiteColor());
    }
    const ui::Font font = ui::Font::boldSystemFont(std::max(12.0, std::min(36.0, b.size.height / 10)));
    context.drawText(timeText(), font, ui::Color::whiteColor(), {b.origin.x + 16, trackY + 16});
}

} // namespace kit
