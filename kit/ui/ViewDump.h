#pragma once
// The view dump: one view a line, two spaces of indent per depth, in subview order:
//   ClassName frame=(x,y,w,h) abs=(x,y) tag=N hidden=0|1 alpha=A [drawn=(x,y,w,h)] [text="…"] [image="name"]
//   [state=…]
// `drawn` only while an animation draws the view elsewhere than its frame.
// Tests and tools parse it; keep the format stable.

#include <string>

namespace kit::ui {

class View;

// The whole tree under `root` (root included, at depth 0).
[[nodiscard]] std::string dumpViewTree(const View& root);
// One view's line without indent or newline.
[[nodiscard]] std::string dumpViewLine(const View& view);
// The key window's tree, or an empty text when there is none.
[[nodiscard]] std::string dumpKeyWindow();

} // namespace kit::ui
