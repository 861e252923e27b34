#pragma once
// The desktop window's authorization sheet: while a kit's policy is "ask", each waiting
// request shows as a small sheet over the key window where the person approves or cancels.

#include <memory>
#include <vector>

namespace kit {

namespace ui {
class AlertView;
}

class AuthorizationSheet {
public:
    // Makes the social policy show its waiting requests as sheets (the desktop host calls it).
    static void install();
    // The sheets on screen, oldest first.
    [[nodiscard]] static std::vector<std::shared_ptr<ui::AlertView>> visibleSheets();
};

} // namespace kit
