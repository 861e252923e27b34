/*
 * Writes the view tree as text, one line per view, with each level of subviews indented two more
 * spaces. The tree walk is recursive and builds on the single-line form, which can also be used
 * alone.
 */
#include "kit/ui/ViewDump.h"

#include "kit/base/Text.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

#include <cmath>

namespace kit::ui {

namespace {
std::string num(double d) {
    if (d == 0) d = 0; // no "-0"
    return kit::text::shortestDouble(d);
}

void dumpInto(const View& v, int depth, std::string& out) {
    // Leaves out the whole subtree, not just this line. Views with isHidden set are still printed,
    // as hidden=1.
    if (v.isHiddenFromDump()) return;
    out.append(std::size_t(depth) * 2, ' ');
    out += dumpViewLine(v);
    out += '\n';
    for (const auto& s : v.subviews()) dumpInto(*s, depth + 1, out);
}
} // namespace

std::string dumpViewLine(const View& v) {
    const Rect f = v.frame();
    Point abs = f.origin;
    // The frame origin is in the superview's space, so the conversion to the window starts there;
    // a root keeps its own origin.
    if (auto* sup = v.superviewPtr()) abs = sup->convertPointTo(f.origin, nullptr);
    std::string line = v.className();
    line += " frame=(" + num(f.x()) + "," + num(f.y()) + "," + num(f.width()) + "," + num(f.height()) + ")";
    line += " abs=(" + num(abs.x) + "," + num(abs.y) + ")";
    line += " tag=" + std::to_string(v.tag());
    line += std::string(" hidden=") + (v.isHidden() ? "1" : "0");
    line += " alpha=" + num(v.alpha());
    // Where an animation or a layer animation draws the view away from its frame.
    const Rect d = v.presentationFrame();
    // One value off by more than half a point prints all four: x = 100.4 against 100 adds nothing,
    // 101 does.
    if (std::abs(d.x() - f.x()) > 0.5 || std::abs(d.y() - f.y()) > 0.5 || std::abs(d.width() - f.width()) > 0.5 ||
        std::abs(d.height() - f.height()) > 0.5)
        line += " drawn=(" + num(d.x()) + "," + num(d.y()) + "," + num(d.width()) + "," + num(d.height()) + ")";
    v.dumpAttributes(line);
    return line;
}

std::string dumpViewTree(const View& root) {
    std::string out;
    dumpInto(root, 0, out);
    return out;
}

std::string dumpKeyWindow() {
    auto w = keyWindow();
    return w ? dumpViewTree(*w) : std::string();
}

} // namespace kit::ui
