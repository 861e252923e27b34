/*
 * Runs a one-line text field: focus and edits pass through an optional delegate, and the result is
 * drawn between the side views. A tap or a direct call asks the delegate for focus; the didBecome
 * hook then sets editing_, which replace and pressReturn require. Insertions and deletions become
 * UTF-16 ranges and meet in replace, which asks the delegate, alters text_ and announces the
 * change, while setText bypasses that path. Where all three are told, the order is delegate,
 * control event, notification.
 */
#include "kit/ui/TextField.h"

#include "kit/base/Text.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/ui/Graphics.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"

namespace kit::ui {

TextField::TextField() = default;
TextField::TextField(const Rect& frame) : Control(frame) {}

void TextField::setText(std::string text) {
    text_ = std::move(text);
    setNeedsDisplay();
}
void TextField::setPlaceholder(std::string p) {
    placeholder_ = std::move(p);
    setNeedsDisplay();
}
void TextField::setFont(const Font& f) {
    font_ = f;
    setNeedsDisplay();
}

// The old view leaves the tree before left_ is overwritten, since left_ is what finds it. Null
// just removes it. Layout runs at once, so the new view is in place on return.
void TextField::setLeftView(std::shared_ptr<View> v, TextFieldViewMode) {
    if (left_) left_->removeFromSuperview();
    left_ = std::move(v);
    if (left_) addSubview(left_);
    layoutSubviews();
}

void TextField::setRightView(std::shared_ptr<View> v, TextFieldViewMode) {
    if (right_) right_->removeFromSuperview();
    right_ = std::move(v);
    if (right_) addSubview(right_);
    layoutSubviews();
}

// Side views keep their own size and are only placed. In a field 200 by 40, a right view 30 by 20
// lands at x = 170, y = 10.
void TextField::layoutSubviews() {
    const Rect b = bounds();
    if (left_) left_->setFrame({0, (b.height() - left_->frame().height()) / 2, left_->frame().width(), left_->frame().height()});
    if (right_)
        right_->setFrame({b.width() - right_->frame().width(), (b.height() - right_->frame().height()) / 2,
                          right_->frame().width(), right_->frame().height()});
}

bool TextField::becomeFirstResponder() {
    // Already focused counts as success, and the delegate isn't asked again.
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    if (auto d = delegate_.lock(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    return Control::becomeFirstResponder();
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    if (auto d = delegate_.lock(); d && !d->textFieldShouldEndEditing(*this)) return false;
    return Control::resignFirstResponder();
}

void TextField::didBecomeFirstResponder() {
    editing_ = true;
    // Cleared before the callbacks, so the delegate already sees empty text. No change event is
    // sent for it.
    if (clearsOnBeginEditing) text_.clear();
    Keyboard::shared().show();
    setNeedsDisplay();
    // A callback may drop the last outside reference, so keep holds the field until all have run.
    // This requires the field to be owned by a shared_ptr.
    auto keep = shared_from_this();
    if (auto d = delegate_.lock()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    kit::NotificationCenter::defaultCenter().post(TextFieldTextDidBeginEditingNotification, this);
}

void TextField::didResignFirstResponder() {
    // Off before the callbacks, so input they send through insertText or pressReturn is refused.
    editing_ = false;
    Keyboard::hideSoon();
    setNeedsDisplay();
    auto keep = shared_from_this();
    if (auto d = delegate_.lock()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    kit::NotificationCenter::defaultCenter().post(TextFieldTextDidEndEditingNotification, this);
}

void TextField::touchesEnded(const Touch& touch) {
    Control::touchesEnded(touch);
    if (isEnabled() && pointInside(touch.locationInView(this))) becomeFirstResponder();
}

// A refusal returns before text_ is touched, so nothing is announced.
bool TextField::replace(TextRange range, const std::string& replacement) {
    if (!editing_) return false;
    auto keep = shared_from_this();
    if (auto d = delegate_.lock(); d && !d->textFieldShouldChangeCharacters(*this, range, replacement)) return false;
    text_ = kit::text::replaceUtf16Range(text_, range.location, range.length, replacement);
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventEditingChanged);
    kit::NotificationCenter::defaultCenter().post(TextFieldTextDidChangeNotification, this);
    return true;
}

bool TextField::insertText(const std::string& text) {
    if (text.empty()) return false;
    // An empty range at the end appends. After "a" and an emoji of two UTF-16 units it is {3, 0}.
    return replace({kit::text::utf16Length(text_), 0}, text);
}

bool TextField::deleteBackward() {
    if (text_.empty()) return false;
    // The last whole character, as the reader sees it.
    const auto seqs = kit::text::composedSequences(text_);
    // back() relies on the empty check above. If "a" is followed by a two-unit sequence, last is 2
    // and len is 3, so the range is {1, 2} and the sequence goes as a whole.
    const std::size_t last = kit::text::utf16Length(seqs.back());
    const std::size_t len = kit::text::utf16Length(text_);
    return replace({len - last, last}, "");
}

bool TextField::pressReturn() {
    if (!editing_) return false;
    auto keep = shared_from_this();
    // Having no delegate counts as consent. Neither the text nor the focus is changed here.
    bool ok = true;
    if (auto d = delegate_.lock()) ok = d->textFieldShouldReturn(*this);
    if (ok) sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
    return ok;
}

std::string TextField::displayedText() const {
    if (!secureTextEntry) return text_;
    std::string dots;
    for (std::size_t i = 0, n = kit::text::composedSequences(text_).size(); i < n; ++i) dots += "\xE2\x80\xA2";
    return dots;
}

void TextField::draw(GraphicsContext& ctx, const Rect&) {
    const Rect b = bounds();
    if (borderStyle == TextBorderStyle::Line) ctx.strokeRect(b, Color::black(), 1);
    else if (borderStyle == TextBorderStyle::RoundedRect) ctx.fillRoundedRect(b, 6, Color::whiteColor());
    const double left = (left_ ? left_->frame().width() : 0) + (borderStyle == TextBorderStyle::None ? 0 : 7);
    const double right = right_ ? right_->frame().width() : 0;
    const bool showPlaceholder = text_.empty();
    // Only entered text is masked; the placeholder stays readable under secure entry.
    const std::string shown = showPlaceholder ? placeholder_ : displayedText();
    const auto layout = layoutText(shown, font_, {b.width() - left - right, 0}, LineBreakMode::TruncateTail, 1);
    if (layout.lines.empty()) return;
    double x = left;
    const double w = b.width() - left - right;
    if (textAlignment == TextAlignment::Center) x += (w - layout.lines[0].width) / 2;
    else if (textAlignment == TextAlignment::Right) x += w - layout.lines[0].width;
    ctx.drawText(layout.lines[0].text, font_, showPlaceholder ? placeholderColor : textColor,
                 {x, (b.height() - layout.lineHeight) / 2});
}

void TextField::dumpAttributes(std::string& out) const {
    // Secure entry shows bullets: the dump ends up in logs and screenshots.
    out += " text=" + dumpQuote(displayedText());
    out += " state=" + stateText() + (editing_ ? ",editing" : "");
}

} // namespace kit::ui
