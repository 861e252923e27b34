#pragma once
// The pages' way to the root page controller's page indicator, without knowing the root.

namespace qelu {

// The root page controller's page indicator, while a page's list moves.
void rootAddNavView();
void rootRemoveNavView();

} // namespace qelu
