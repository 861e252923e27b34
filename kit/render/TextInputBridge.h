#pragma once
// Internal to kit/render: hands typed text and editing keys to the first responder (the text
// input being edited).

#include <string>
#include <string_view>

namespace kit::render {

bool insertTextIntoFirstResponder(std::string_view text, std::string* why);
bool sendKeyToFirstResponder(std::string_view key, std::string* why);

} // namespace kit::render
