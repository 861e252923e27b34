#pragma once
// The root's four pages, in slot order: home, chart, categories, random watch.

#include <memory>
#include <vector>

namespace kit::ui {
class ViewController;
} // namespace kit::ui

namespace qelu {

inline constexpr int kRootPageCount = 4;

[[nodiscard]] std::vector<std::shared_ptr<kit::ui::ViewController>> makeRootPages();

// Asks a page to reload its data (the root's refresh); only the home page can.
void freshPageData(kit::ui::ViewController& page);

} // namespace qelu
