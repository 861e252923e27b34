#pragma once
// A small screen that proves the hosts until the app's own start-up exists: a header with a
// text field, a scroll view of picture tiles with captions, a button that counts its taps and
// a bundled picture.

#include <memory>

namespace kit::ui {
class Window;
} // namespace kit::ui

namespace kit::render::demo {

class DemoScreen;

// Makes the demo window, key and visible. The returned screen owns the window and what its
// controls talk to; keep it alive while it runs.
std::shared_ptr<DemoScreen> makeDemoScreen();
[[nodiscard]] std::shared_ptr<ui::Window> windowOf(const DemoScreen& screen);

} // namespace kit::render::demo
