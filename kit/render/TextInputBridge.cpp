/*
 * Routes typed text and named keys to the text field or text view that is first responder. Both
 * functions find the target by dynamic_cast, which gives null for a missing responder as well as
 * for one of another type, and then end in noInput() with the matching reason.
 */
#include "kit/render/TextInputBridge.h"

#include "kit/ui/Responder.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"

namespace kit::render {

namespace {
// why may be null when the caller wants no reason.
bool noInput(std::string* why, bool focused) {
    if (why) *why = focused ? "the focused view takes no text" : "no text input has focus";
    return false;
}
} // namespace

bool insertTextIntoFirstResponder(std::string_view text, std::string* why) {
    auto r = ui::Responder::currentFirstResponder();
    // The delegate may refuse a change; the keys still reached the input, so that is no failure.
    if (auto* f = dynamic_cast<ui::TextField*>(r.get())) {
        f->insertText(std::string(text));
        return true;
    }
    if (auto* v = dynamic_cast<ui::TextView*>(r.get())) {
        v->insertText(std::string(text));
        return true;
    }
    return noInput(why, r != nullptr);
}

bool sendKeyToFirstResponder(std::string_view key, std::string* why) {
    auto r = ui::Responder::currentFirstResponder();
    auto* field = dynamic_cast<ui::TextField*>(r.get());
    auto* view = dynamic_cast<ui::TextView*>(r.get());
    // Focus is checked before the key name, so any key fails without a text input, while an
    // unrecognised key sent to one counts as delivered.
    if (!field && !view) return noInput(why, r != nullptr);
    // Return is an event for a single-line field but a line break in a text view.
    if (key == "return" || key == "enter") {
        if (field)
            field->pressReturn();
        else
            view->insertText("\n");
    } else if (key == "backspace" || key == "delete") {
        if (field)
            field->deleteBackward();
        else
            view->deleteBackward();
    } else if (key == "tab" || key == "space") {
        const std::string s = key == "tab" ? "\t" : " ";
        if (field)
            field->insertText(s);
        else
            view->insertText(s);
    }
    // Arrows move no caret: inputs here always edit at the end.
    return true;
}

} // namespace kit::render
