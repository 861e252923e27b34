#pragma once
// The volume controls both players draw alike: the slider's level, track and hidden thumb,
// and the mute button's picture for a volume.

namespace kit::ui {
class Slider;
}

namespace qelu {

// "movie_volume_full" left of the thumb, "movie_volume_bg" right of it, the thumb "2x2", in
// the normal and highlighted states.
void setVolumeSliderPictures(kit::ui::Slider& slider);

// Nothing (0 or less) "movie_icon_mute", below 0.3 "movie_icon_volume_less", below 0.7
// "movie_icon_volume_middle", else "movie_icon_volume_full".
[[nodiscard]] const char* volumeIconName(float volume);

} // namespace qelu
