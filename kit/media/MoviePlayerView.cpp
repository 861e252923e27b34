/*
 * Shows a player's picture by handing its bounds to the player's engine, and describes the
 * playback for text dumps. The player is held by bare pointer, so timeText(), dumpAttributes() and
 * draw() test alive_ before touching it and have an answer for a player that is gone.
 */
#include "kit/media/MoviePlayerView.h"

#include "kit/base/Text.h"
#include "kit/media/MoviePlayer.h"
#include "kit/media/MovieEngine.h"
#include "kit/ui/Graphics.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

// Minutes aren't folded into hours: 65 gives "01:05", 3700 gives "61:40". NaN, infinite and
// negative times give dashes.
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

void MoviePlayerView::dumpAttributes(std::string& out) const {
    if (alive_.expired()) {
        out += " state=gone";
        return;
    }
    switch (player_->playbackState()) {
    case MoviePlaybackState::Playing: out += " state=playing"; break;
    case MoviePlaybackState::Paused: out += " state=paused"; break;
    case MoviePlaybackState::Stopped: out += " state=stopped"; break;
    }
    // The current time is NaN until prepared; 0 keeps the dump's field a number.
    const double t = player_->isPreparedToPlay() ? player_->currentPlaybackTime() : 0;
    out += " time=" + text::format("%.1f", std::isfinite(t) ? t : 0.0);
}

// The whole bounds are repainted whatever `rect` asks for. With the player gone, plain black
// replaces the picture.
void MoviePlayerView::draw(ui::GraphicsContext& context, const ui::Rect& rect) {
    (void)rect;
    const ui::Rect b = bounds();
    if (b.size.width <= 0 || b.size.height <= 0) return;
    if (alive_.expired()) {
        context.fillRect(b, ui::Color::black());
        return;
    }
    player_->engine_->draw(context, b);
}

} // namespace kit
