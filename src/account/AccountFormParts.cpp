/*
 * Builds the styled parts of the account forms and loads their captcha picture. The add functions
 * create a part, put it into the given parent and hand back the control or label for the caller to
 * wire up or change. Parts are stacked in the order they are added, so addPanel, whose picture
 * covers the whole form, has to come before the rest of the content.
 */
#include "src/account/AccountFormParts.h"

#include "src/browse/RemoteImage.h"
#include "src/protocol/Tools.h"

#include "kit/base/Config.h"
#include "kit/base/Random.h"

#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextField.h"

namespace qelu::account_form {

using namespace kit::ui;

namespace {
const Color kTitleColor = Color::rgb255(48, 52, 60);
const Color kTextColor = Color::rgb255(74, 85, 96);
const Color kPlaceholderColor = Color::rgb255(170, 176, 184);
const Color kErrorColor = Color::rgb255(232, 69, 92);
const Color kLinkColor = Color::rgb255(232, 69, 92);
const Rect kTitleFrame{60, 14, kWidth - 120, 32};
// With kWidth at 633 the button spans 579 to 623, and the title, from 60 to 573, ends just before
// it.
const Rect kCloseFrame{kWidth - 54, 8, 44, 44};
constexpr double kFieldInset = 12;
} // namespace

std::shared_ptr<Button> addPanel(View& form, const std::string& title) {
    form.setBackgroundColor(Color::clear());
    auto panel = std::make_shared<ImageView>(Rect(0, 0, kWidth, kHeight));
    panel->setImage(Image::named("login_bg"));
    form.addSubview(panel);
    // addCaption sets the ordinary text colour, so the title's darker one is applied afterwards.
    addCaption(form, kTitleFrame, title, 22)->setTextColor(kTitleColor);
    return addPictureButton(form, kCloseFrame, "login_btn_close");
}

std::shared_ptr<TextField> addField(View& parent, const Rect& frame, const std::string& placeholder, bool secure) {
    auto back = std::make_shared<ImageView>(frame);
    back->setImage(Image::named("login_input_bg"));
    parent.addSubview(back);
    auto field = std::make_shared<TextField>(frame);
    field->setPlaceholder(placeholder);
    field->placeholderColor = kPlaceholderColor;
    field->textColor = kTextColor;
    field->setFont(Font::systemFont(17));
    field->secureTextEntry = secure;
    field->returnKeyType = ReturnKeyType::Next;
    // An empty view as wide as the inset keeps the text off the left edge of the row's picture.
    field->setLeftView(std::make_shared<View>(Rect(0, 0, kFieldInset, frame.height())));
    // A filled background would hide the picture that lies under the field.
    field->setBackgroundColor(Color::clear());
    parent.addSubview(field);
    return field;
}

std::shared_ptr<Label> addErrorLabel(View& parent, const Rect& frame, const std::string& text) {
    auto label = std::make_shared<Label>(frame);
    label->setFont(Font::systemFont(13));
    label->setTextColor(kErrorColor);
    label->setText(text);
    // The label starts hidden even when it has its text; the caller shows it when the error
    // applies.
    label->setHidden(true);
    parent.addSubview(label);
    return label;
}

std::shared_ptr<Button> addPictureButton(View& parent, const Rect& frame, const std::string& image) {
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame(frame);
    // "login_btn_close" gives "login_btn_close_normal" at rest and "login_btn_close_pressed" while
    // held.
    button->setBackgroundImage(Image::named(image + "_normal"), ControlStateNormal);
    button->setBackgroundImage(Image::named(image + "_pressed"), ControlStateHighlighted);
    parent.addSubview(button);
    return button;
}

std::shared_ptr<Button> addLinkButton(View& parent, const Rect& frame, const std::string& title) {
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame(frame);
    button->setTitle(title, ControlStateNormal);
    button->setTitleColor(kLinkColor, ControlStateNormal);
    button->setTitleColor(kTextColor, ControlStateHighlighted);
    button->setTitleFont(Font::systemFont(15));
    parent.addSubview(button);
    return button;
}

std::shared_ptr<Label> addCaption(View& parent, const Rect& frame, const std::string& text, double size) {
    auto label = std::make_shared<Label>(frame);
    label->setText(text);
    label->setFont(Font::systemFont(size));
    label->setTextColor(kTextColor);
    label->setTextAlignment(TextAlignment::Center);
    label->setBackgroundColor(Color::clear());
    parent.addSubview(label);
    return label;
}

std::string captchaURL(const std::string& t) {
    // `t` goes in unescaped, so it must already suit a query. The cast gives the signed form: a
    // random value of 4294967295 is written as -1.
    return kit::Config::current().host("partner") + "/getcode.do?t=" + t +
           "&rnd=" + std::to_string(static_cast<std::int32_t>(kit::random32()));
}

std::string loadCaptcha(std::shared_ptr<RemoteImage>& load, const std::shared_ptr<ImageView>& view,
                        const std::string& t) {
    if (!Tools::isNetworkAvailableAndShowToast()) return {};
    // The caller keeps the loader and passes it in again, so later calls reuse it. Its callback is
    // tied to the view of the first call, so a loader and its view must stay paired.
    if (!load) {
        std::weak_ptr<ImageView> weak = view;
        load = std::make_shared<RemoteImage>([weak](const std::shared_ptr<const Image>& image) {
            // The form may be gone before the picture arrives, hence the weak reference.
            if (auto v = weak.lock()) v->setImage(image);
        });
    }
    std::string url = captchaURL(t);
    load->load(url);
    return url;
}

} // namespace qelu::account_form
