/*
 * Styles a volume slider and maps a volume to an icon name, keeping no state, so callers ask again
 * after each volume change.
 */
#include "src/player/VolumeLook.h"

#include "kit/ui/Image.h"
#include "kit/ui/Slider.h"

namespace qelu {

using namespace kit::ui;

void setVolumeSliderPictures(Slider& slider) {
    // Both states get the same pictures, so the slider looks unchanged while touched.
    for (unsigned state : {unsigned(ControlStateNormal), unsigned(ControlStateHighlighted)}) {
        slider.setMinimumTrackImage(Image::named("movie_volume_full"), state);
        slider.setMaximumTrackImage(Image::named("movie_volume_bg"), state);
        slider.setThumbImage(Image::named("2x2"), state);
    }
}

const char* volumeIconName(float volume) {
    // In the volume's own precision, so a volume set to 0.3 reads as 0.3.
    if (volume <= 0.0f) return "movie_icon_mute";
    if (volume < 0.3f) return "movie_icon_volume_less";
    // Bounds belong to the step above: 0.3 gives middle, 0.7 full.
    if (volume < 0.7f) return "movie_icon_volume_middle";
    return "movie_icon_volume_full";
}

} // namespace qelu
