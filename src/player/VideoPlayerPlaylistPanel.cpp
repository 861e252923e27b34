#include "src/player/VideoPlayerPlaylistPanel.h"

namespace qelu {

VideoPlayerPlaylistPanel::VideoPlayerPlaylistPanel(const kit::ui::Rect& frame) : View(frame) {
    setBackgroundColor(kit::ui::Color(0.08, 0.07, 0.06, 0.85));
}

} // namespace qelu
