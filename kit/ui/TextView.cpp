/*
 * Runs a multi-line text editor on top of a scroll view. Edits follow the field's pattern:
 * insertText and deleteBackward build a UTF-16 range, and replace asks the delegate, changes
 * text_, moves the caret and reports. Each change of text or font also recomputes the content
 * size, which is what lets the scroll view reach the last line. draw and updateContentSize must
 * wrap with the same font, width and mode, or the scrollable height no longer fits the drawn
 * lines.
 */
#include "kit/ui/TextView.h"

#include "kit/base/Text.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/ui/Graphics.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"

namespace kit::ui {

TextView::TextView() { setBackgroundColor(Color::whiteColor()); }
TextView::TextView(const Rect& frame) : ScrollView(frame) { setBackgroundColor(Color::whiteColor()); }

// One object serves both roles: the text delegate is also handed to the scroll view as its own. An
// expired pointer locks to null and so clears both.
void TextView::setTextDelegate(std::weak_ptr<TextViewDelegate> d) {
    textDelegate_ = d;
    setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
}

void TextView::setText(std::string text) {
    text_ = std::move(text);
    // The caret goes to the end, so no offset into the old text survives.
    selection_ = kit::text::utf16Length(text_);
    updateContentSize();
    setNeedsDisplay();
}

void TextView::setFont(const Font& f) {
    font_ = f;
    updateContentSize();
    setNeedsDisplay();
}

// Leaves 8 points on each side. At a width of 320 the text wraps at 304, and 40 points of text
// give a content height of 56; empty text gives 16.
void TextView::updateContentSize() {
    const double w = bounds().width() - 16;
    const Size s = text_.empty() ? Size{} : sizeOfText(text_, font_, {w, 0}, LineBreakMode::WordWrap);
    setContentSize({bounds().width(), s.height + 16});
}

bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    if (auto d = textDelegate_.lock(); d && !d->textViewShouldBeginEditing(*this)) return false;
    return ScrollView::becomeFirstResponder();
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    if (auto d = textDelegate_.lock(); d && !d->textViewShouldEndEditing(*this)) return false;
    return ScrollView::resignFirstResponder();
}

void TextView::didBecomeFirstResponder() {
    editing_ = true;
    Keyboard::shared().show();
    if (auto d = textDelegate_.lock()) d->textViewDidBeginEditing(*this);
}

void TextView::didResignFirstResponder() {
    editing_ = false;
    Keyboard::hideSoon();
    if (auto d = textDelegate_.lock()) d->textViewDidEndEditing(*this);
}

void TextView::touchesEnded(const Touch& touch) {
    if (editable) becomeFirstResponder();
    else ScrollView::touchesEnded(touch);
}

bool TextView::replace(TextRange range, const std::string& replacement) {
    if (!editing_) return false;
    auto keep = shared_from_this();
    // Locked once, so the delegate that approved the edit stays alive to hear of it.
    auto d = textDelegate_.lock();
    if (d && !d->textViewShouldChangeText(*this, range, replacement)) return false;
    text_ = kit::text::replaceUtf16Range(text_, range.location, range.length, replacement);
    // The caret lands after the new text: adding "ab" at 5 gives 7, and deleting {4, 1} gives 4.
    // Caret and size are updated before the callbacks, so those see a consistent view.
    selection_ = range.location + kit::text::utf16Length(replacement);
    updateContentSize();
    setNeedsDisplay();
    if (d) {
        d->textViewDidChange(*this);
        d->textViewDidChangeSelection(*this);
    }
    kit::NotificationCenter::defaultCenter().post(TextViewTextDidChangeNotification, this);
    return true;
}

bool TextView::insertText(const std::string& text) {
    if (text.empty()) return false;
    return replace({kit::text::utf16Length(text_), 0}, text);
}

bool TextView::deleteBackward() {
    if (text_.empty()) return false;
    const auto seqs = kit::text::composedSequences(text_);
    const std::size_t last = kit::text::utf16Length(seqs.back());
    return replace({kit::text::utf16Length(text_) - last, last}, "");
}

void TextView::draw(GraphicsContext& ctx, const Rect&) {
    const Rect b = bounds();
    const auto layout = layoutText(text_, font_, {b.width() - 16, 0}, LineBreakMode::WordWrap, 0);
    for (const auto& line : layout.lines) {
        double x = 8;
        if (textAlignment == TextAlignment::Center) x += (b.width() - 16 - line.width) / 2;
        else if (textAlignment == TextAlignment::Right) x += b.width() - 16 - line.width;
        ctx.drawText(line.text, font_, textColor, {x, 8 + line.y});
    }
}

void TextView::dumpAttributes(std::string& out) const { out += " text=" + dumpQuote(text_); }

} // namespace kit::ui
