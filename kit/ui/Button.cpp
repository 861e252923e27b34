/*
 * Shows a title, an image and a background image chosen by control state, using three child views.
 * The setters store a value per state and call updateContent, which copies the values for the
 * current state into the children and then lays them out. A state change takes the same path,
 * while a size change needs only the layout. layoutSubviews reads the image and text back from the
 * children, so they must be filled before it runs.
 */
#include "kit/ui/Button.h"

#include "kit/ui/ImageView.h"
#include "kit/ui/Layer.h"
#include "kit/ui/Label.h"

#include <algorithm>

namespace kit::ui {

Button::Button() { setUp(); }
Button::Button(const Rect& frame) : Control(frame) { setUp(); }

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) {
    auto b = std::make_shared<Button>();
    b->type_ = type;
    // Only this type gets a look of its own; the others differ from a plain button just in the
    // stored type.
    if (type == ButtonType::RoundedRect) {
        b->setTitleColor(Color(0, 0.478, 1, 1));
        b->setBackgroundColor(Color::whiteColor());
        b->layer().setCornerRadius(8);
    }
    return b;
}

// Creates the children before anything else, since updateContent and the setters use them without
// a null check. The order they are added in puts the background behind the image and the title.
void Button::setUp() {
    backgroundView_ = std::make_shared<ImageView>();
    imageView_ = std::make_shared<ImageView>();
    titleLabel_ = std::make_shared<Label>();
    for (View* v : {static_cast<View*>(backgroundView_.get()), static_cast<View*>(imageView_.get()),
                    static_cast<View*>(titleLabel_.get())}) {
        // The button reports its title and image in its own dump line, and with interaction off in
        // the children, touches are left to the button.
        v->setHiddenFromDump(true);
        v->setUserInteractionEnabled(false);
    }
    titleLabel_->setFont(Font::systemFont(15));
    titleLabel_->setLineBreakMode(LineBreakMode::TruncateMiddle);
    titleLabel_->setTextAlignment(TextAlignment::Center);
    addSubview(backgroundView_);
    addSubview(imageView_);
    addSubview(titleLabel_);
    updateContent();
}

// Finds the value for a state that may combine several bits. The exact combination wins, then
// disabled, selected and highlighted on their own, then normal, then the fallback. For selected
// plus highlighted with no entry of its own, a selected value is used before a highlighted one.
template <class T>
T Button::lookup(const std::map<unsigned, T>& m, unsigned state, T fallback) {
    auto find = [&](unsigned s) -> const T* {
        auto it = m.find(s);
        return it == m.end() ? nullptr : &it->second;
    };
    if (auto* v = find(state)) return *v;
    if (state & ControlStateDisabled)
        if (auto* v = find(ControlStateDisabled)) return *v;
    if (state & ControlStateSelected)
        if (auto* v = find(ControlStateSelected)) return *v;
    if (state & ControlStateHighlighted)
        if (auto* v = find(ControlStateHighlighted)) return *v;
    if (auto* v = find(ControlStateNormal)) return *v;
    return fallback;
}

void Button::setTitle(std::string title, unsigned state) {
    // An empty title is stored like any other, so it hides the title in that state instead of
    // falling back to the normal one.
    titles_[state] = std::move(title);
    updateContent();
}
std::string Button::titleForState(unsigned state) const { return lookup(titles_, state, std::string()); }

void Button::setTitleColor(const Color& color, unsigned state) {
    titleColors_[state] = color;
    updateContent();
}
Color Button::titleColorForState(unsigned state) const { return lookup(titleColors_, state, Color::whiteColor()); }

void Button::setImage(std::shared_ptr<const Image> image, unsigned state) {
    // A null image removes the entry, which lets lookup fall back to another state; a stored null
    // would count as a match and show nothing.
    if (image) images_[state] = std::move(image);
    else images_.erase(state);
    updateContent();
}
std::shared_ptr<const Image> Button::imageForState(unsigned state) const {
    return lookup(images_, state, std::shared_ptr<const Image>());
}

void Button::setBackgroundImage(std::shared_ptr<const Image> image, unsigned state) {
    if (image) backgrounds_[state] = std::move(image);
    else backgrounds_.erase(state);
    updateContent();
}
std::shared_ptr<const Image> Button::backgroundImageForState(unsigned state) const {
    return lookup(backgrounds_, state, std::shared_ptr<const Image>());
}

void Button::setTitleFont(const Font& font) {
    titleLabel_->setFont(font);
    updateContent();
}

void Button::setContentEdgeInsets(const EdgeInsets& e) {
    contentInsets_ = e;
    updateContent();
}
void Button::setTitleEdgeInsets(const EdgeInsets& e) {
    titleInsets_ = e;
    updateContent();
}
void Button::setImageEdgeInsets(const EdgeInsets& e) {
    imageInsets_ = e;
    updateContent();
}
void Button::setContentHorizontalAlignment(ContentHorizontalAlignment a) {
    hAlign_ = a;
    updateContent();
}
void Button::setContentVerticalAlignment(ContentVerticalAlignment a) {
    vAlign_ = a;
    updateContent();
}

void Button::stateDidChange() { updateContent(); }

void Button::boundsSizeDidChange(Size oldSize) {
    Control::boundsSizeDidChange(oldSize);
    layoutSubviews();
}

void Button::updateContent() {
    const unsigned s = state();
    backgroundView_->setImage(currentBackgroundImage());
    imageView_->setImage(currentImage());
    titleLabel_->setText(currentTitle());
    titleLabel_->setTextColor(currentTitleColor());
    layoutSubviews();
    (void)s;
}

// Places image and title side by side as one row, aligned as a whole within the content insets.
// The background ignores those insets and fills the bounds.
void Button::layoutSubviews() {
    const Rect b = bounds();
    backgroundView_->setFrame(b);
    backgroundView_->setHidden(!backgroundView_->image());
    const Rect content = b.inset(contentInsets_);
    auto img = imageView_->image();
    const Size is = img ? img->size() : Size{};
    const std::string title = titleLabel_->text();
    Size ts = title.empty() ? Size{} : sizeOfText(title, titleLabel_->font());
    // The title gives way to the image: with content 100 wide, an image of 20 and text of 90, the
    // title gets 80. An image wider than the content leaves it 0, not a negative width.
    ts.width = std::min(ts.width, std::max(0.0, content.width() - is.width));
    const double total = is.width + ts.width;
    double x0 = content.midX() - total / 2;
    if (hAlign_ == ContentHorizontalAlignment::Left) x0 = content.x();
    else if (hAlign_ == ContentHorizontalAlignment::Right) x0 = content.x() + content.width() - total;
    auto yFor = [&](double h) {
        switch (vAlign_) {
        case ContentVerticalAlignment::Top: return content.y();
        case ContentVerticalAlignment::Bottom: return content.y() + content.height() - h;
        // Fill is handled here as centre; it stretches the image only when both directions ask for
        // it, as below.
        default: return content.midY() - h / 2;
        }
    };
    Rect imageRect{x0, yFor(is.height), is.width, is.height};
    if (hAlign_ == ContentHorizontalAlignment::Fill && vAlign_ == ContentVerticalAlignment::Fill) imageRect = content;
    // These insets move the image without shrinking it: left 10 and right 4 shift it by 6 to the
    // right. The title's insets work the same way.
    imageRect = imageRect.offsetBy(imageInsets_.left - imageInsets_.right, imageInsets_.top - imageInsets_.bottom);
    Rect titleRect{x0 + is.width, yFor(ts.height), ts.width, ts.height};
    titleRect = titleRect.offsetBy(titleInsets_.left - titleInsets_.right, titleInsets_.top - titleInsets_.bottom);
    imageView_->setFrame(imageRect);
    imageView_->setHidden(!img);
    titleLabel_->setFrame(titleRect);
    titleLabel_->setHidden(title.empty());
}

// Ignores the proposed size, and leaves out the image and title insets because they only shift. A
// 20 x 20 image, 50 x 18 text and content insets of 5 all round give 80 x 30; a 100 x 25
// background raises that to 100 x 30.
Size Button::sizeThatFits(Size) const {
    auto img = currentImage();
    auto bg = currentBackgroundImage();
    const Size is = img ? img->size() : Size{};
    const std::string t = currentTitle();
    const Size ts = t.empty() ? Size{} : sizeOfText(t, titleLabel_->font());
    Size s{is.width + ts.width + contentInsets_.left + contentInsets_.right,
           std::max(is.height, ts.height) + contentInsets_.top + contentInsets_.bottom};
    if (bg) {
        s.width = std::max(s.width, bg->size().width);
        s.height = std::max(s.height, bg->size().height);
    }
    return s;
}

void Button::dumpAttributes(std::string& out) const {
    const std::string t = currentTitle();
    if (!t.empty()) out += " text=" + dumpQuote(t);
    auto img = currentImage();
    // An image without a name can't be identified in the dump, so the background's name stands in
    // for it.
    if (!img || img->name().empty()) img = currentBackgroundImage();
    if (img && !img->name().empty()) out += " image=" + dumpQuote(img->name());
    Control::dumpAttributes(out);
}

} // namespace kit::ui
