#pragma once
// The parts the login, registration and agreement forms are built from, so the three
// interfaces look alike: the panel with its title and close button, input rows, error
// labels and picture buttons.

#include "kit/ui/Button.h"
#include "kit/ui/Geometry.h"

#include <memory>
#include <string>

namespace kit::ui {
class ImageView;
class Label;
class TextField;
class View;
} // namespace kit::ui

namespace qelu {
class RemoteImage;
}

namespace qelu::account_form {

inline constexpr double kWidth = 633;
inline constexpr double kHeight = 605;
// The title bar over every form's content.
inline constexpr double kTitleBarHeight = 59;

// The panel (background picture, title, close button) filling a form of kWidth x kHeight.
// Returns the close button.
std::shared_ptr<kit::ui::Button> addPanel(kit::ui::View& form, const std::string& title);
// An input row: its background picture, then the field over it, both added to `parent`.
std::shared_ptr<kit::ui::TextField> addField(kit::ui::View& parent, const kit::ui::Rect& frame,
                                             const std::string& placeholder, bool secure);
// A hidden one-line error label in the error colour.
std::shared_ptr<kit::ui::Label> addErrorLabel(kit::ui::View& parent, const kit::ui::Rect& frame,
                                              const std::string& text = {});
// A button with the "<image>_normal" / "<image>_pressed" backgrounds.
std::shared_ptr<kit::ui::Button> addPictureButton(kit::ui::View& parent, const kit::ui::Rect& frame,
                                                  const std::string& image);
// A text button (a link in the accent colour).
std::shared_ptr<kit::ui::Button> addLinkButton(kit::ui::View& parent, const kit::ui::Rect& frame,
                                               const std::string& title);
std::shared_ptr<kit::ui::Label> addCaption(kit::ui::View& parent, const kit::ui::Rect& frame,
                                           const std::string& text, double size);

// A touch-up-inside of the button calls the owner's action while the owner lives.
template <class Owner>
void wire(kit::ui::Button& button, const std::weak_ptr<Owner>& owner, const char* name, void (Owner::*action)()) {
    button.addTarget(
        owner, name,
        [owner, action](kit::ui::Control&, const kit::ui::Touch*) {
            if (auto o = owner.lock()) ((*o).*action)();
        },
        kit::ui::ControlEventTouchUpInside);
}

// The captcha picture of kind `t`: the partner's captcha host + "/getcode.do" with "t" and a
// new "rnd" (a random 32-bit value as a signed decimal), so every load fetches a new one.
[[nodiscard]] std::string captchaURL(const std::string& t);
// Loads a new captcha picture into the image view, with network (else the "nonetwork" toast
// and nothing is fetched). `load` is the view's loader, made on first use. Returns the URL
// asked for, or nothing.
std::string loadCaptcha(std::shared_ptr<RemoteImage>& load, const std::shared_ptr<kit::ui::ImageView>& view,
                        const std::string& t);

} // namespace qelu::account_form
