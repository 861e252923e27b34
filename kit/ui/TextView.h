/*
 * Declares the editor and its delegate, which extends the scroll view's delegate so that one
 * object can answer for both scrolling and text. Ranges and return key types come from the text
 * field's header. The caret is kept as a single UTF-16 offset, set by setText and by each accepted
 * edit.
 */
#pragma once
// A scrolling, multi-line text input (or read-only text when not editable).

#include "kit/ui/Font.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextField.h"

#include <memory>
#include <string>

namespace kit::ui {

class TextView;

inline constexpr const char* TextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";

// The questions default to true and the notices to nothing, as with the field's delegate.
class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    virtual bool textViewShouldChangeText(TextView&, TextRange, const std::string& /*replacement*/) { return true; }
    virtual void textViewDidChange(TextView&) {}
    // Follows textViewDidChange on each accepted edit; setText calls neither of the two.
    virtual void textViewDidChangeSelection(TextView&) {}
};

class TextView : public ScrollView {
public:
    TextView();
    explicit TextView(const Rect& frame);
    [[nodiscard]] std::string className() const override { return "TextView"; }

    [[nodiscard]] const std::string& text() const { return text_; }
    void setText(std::string text);
    [[nodiscard]] const Font& font() const { return font_; }
    void setFont(const Font& f);
    Color textColor = Color::black();
    TextAlignment textAlignment = TextAlignment::Left;
    bool editable = true;
    ReturnKeyType returnKeyType = ReturnKeyType::Default;
    // Held weakly, so the caller must keep the delegate alive.
    void setTextDelegate(std::weak_ptr<TextViewDelegate> d);
    [[nodiscard]] bool isEditing() const { return editing_; }
    // The length is always 0: this reports a caret position, not a span of text.
    [[nodiscard]] TextRange selectedRange() const { return {kit::ui::TextRange{selection_, 0}}; }

    bool insertText(const std::string& text); // Return arrives as "\n"
    bool deleteBackward();

    // A read-only view refuses focus before its delegate is asked.
    [[nodiscard]] bool canBecomeFirstResponder() const override { return editable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void touchesEnded(const Touch& touch) override;
    void draw(GraphicsContext& context, const Rect& rect) override;
    void dumpAttributes(std::string& out) const override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    bool replace(TextRange range, const std::string& replacement);
    // Needed after a change of text or font, since both alter the wrapped height.
    void updateContentSize();
    std::string text_;
    Font font_ = Font::systemFont(12);
    std::weak_ptr<TextViewDelegate> textDelegate_;
    bool editing_ = false;
    // Counted in UTF-16 units, so it can be smaller than the byte offset into text_.
    std::size_t selection_ = 0;
};

} // namespace kit::ui
