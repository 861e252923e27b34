#pragma once
// What both account forms ask of a text field: its text trimmed of white space and line ends
// at both ends, and whether that leaves nothing.

#include <string>

namespace kit::ui {
class TextField;
}

namespace qelu {

[[nodiscard]] std::string trimTextWhiteSpace(const kit::ui::TextField& field);
[[nodiscard]] bool isTextNil(const kit::ui::TextField& field);

} // namespace qelu
