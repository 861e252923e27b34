/*
 * Declares the field, the delegate that can veto its steps, and the small types that describe its
 * look and edits. The delegate is held weakly and each question defaults to yes, so a field works
 * without one. TextRange and ReturnKeyType also serve the multi-line text view, so a change to
 * them reaches both classes.
 */
#pragma once
// A one-line text input. Editing starts when it becomes first responder (the keyboard shows)
// and ends when it resigns. Typed text, pastes (one change), Backspace and Return come from the
// host through insertText / deleteBackward / pressReturn, with ranges in UTF-16 units.

#include "kit/ui/Control.h"
#include "kit/ui/Font.h"

#include <memory>
#include <string>

namespace kit::ui {

class TextField;

inline constexpr const char* TextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
inline constexpr const char* TextFieldTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* TextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";

// A length of 0 marks an insertion point; a positive length with an empty replacement is a
// deletion. The units are not bytes, so don't index the string with them.
struct TextRange {
    std::size_t location = 0; // UTF-16 units
    std::size_t length = 0;
};

// Override only what matters: the questions answer true and the notices do nothing by default. The
// field passes itself in, so one delegate can serve several fields.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // Asked before the edit: text() still returns the old text, and the range refers to that.
    virtual bool textFieldShouldChangeCharacters(TextField&, TextRange, const std::string& /*replacement*/) {
        return true;
    }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

enum class TextBorderStyle { None = 0, Line, Bezel, RoundedRect };
enum class ReturnKeyType { Default = 0, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
enum class TextFieldViewMode { Never = 0, WhileEditing, UnlessEditing, Always };

class TextField : public Control {
public:
    TextField();
    explicit TextField(const Rect& frame);
    [[nodiscard]] std::string className() const override { return "TextField"; }

    [[nodiscard]] const std::string& text() const { return text_; }
    // Works whether or not the field is being edited, unlike insertText.
    void setText(std::string text); // no delegate calls, no events
    [[nodiscard]] const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string p);
    [[nodiscard]] const Font& font() const { return font_; }
    void setFont(const Font& f);
    // These are plain fields, so writing one doesn't request a redraw; call setNeedsDisplay after
    // changing the look of a visible field.
    Color textColor = Color::black();
    Color placeholderColor = Color::white(0.7);
    TextAlignment textAlignment = TextAlignment::Left;
    TextBorderStyle borderStyle = TextBorderStyle::None;
    ReturnKeyType returnKeyType = ReturnKeyType::Default;
    // Affects what is drawn and dumped; text() still returns the real characters.
    bool secureTextEntry = false;
    bool clearsOnBeginEditing = false;
    TextFieldViewMode clearButtonMode = TextFieldViewMode::Never;
    void setLeftView(std::shared_ptr<View> v, TextFieldViewMode mode = TextFieldViewMode::Always);
    void setRightView(std::shared_ptr<View> v, TextFieldViewMode mode = TextFieldViewMode::Always);
    [[nodiscard]] std::shared_ptr<View> leftView() const { return left_; }
    [[nodiscard]] std::shared_ptr<View> rightView() const { return right_; }

    // The caller must keep the delegate alive. Once it is gone, lock() gives null and the field
    // acts as if no delegate had been set.
    void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }
    [[nodiscard]] bool isEditing() const { return editing_; }

    // Host input while editing. Returns whether the text changed (or, for Return, whether the
    // delegate agreed).
    bool insertText(const std::string& text);
    bool deleteBackward();
    bool pressReturn();

    // Checked before the delegate is asked, so a disabled field refuses focus silently.
    [[nodiscard]] bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void touchesEnded(const Touch& touch) override;
    void layoutSubviews() override;
    void draw(GraphicsContext& context, const Rect& rect) override;
    void dumpAttributes(std::string& out) const override;
    [[nodiscard]] std::string displayedText() const; // bullets for secure entry

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    // Returns false when not editing or when the delegate refuses.
    bool replace(TextRange range, const std::string& replacement);
    std::string text_, placeholder_;
    Font font_ = Font::systemFont(17);
    std::weak_ptr<TextFieldDelegate> delegate_;
    std::shared_ptr<View> left_, right_;
    // Follows focus through the two did... hooks, and gates replace and pressReturn.
    bool editing_ = false;
};

} // namespace kit::ui
