#include "src/player/VolumeLook.h"

#include "kit/ui/Image.h"
#include "kit/ui/Slider.h"

namespace qelu {

using namespace kit::ui;

void setVolumeSliderPictures(Slider& slider) {
    for (unsigned state : {unsigned(ControlStateNormal), unsigned(ControlStateHighlighted)}) {
        slider.setMinimumTrackImage(Image::named("movie_volume_full"), state);
        slider.setMaximumTrackImage(Image::named("movie_volume_bg"), state);
        slider.setThumbImage(Image::named("2x2"), state);
    }
}

const char* volumeIconName(double volume) {
    if (volume <= 0) return "movie_icon_mute";
    if (volume < 0.3) return "movie_icon_volume_less";
    if (volume < 0.7) return "movie_icon_volume_middle";
    return "movie_icon_volume_full";
}

} // namespace qelu
