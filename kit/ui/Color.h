#pragma once
// RGBA colours with components in 0..1, and pattern colours that tile a picture.

#include <memory>

namespace kit::ui {

class Image;

struct Color {
    double red = 0, green = 0, blue = 0, alpha = 0;
    // A pattern colour tiles this picture (the components are then unused).
    std::shared_ptr<const Image> patternImage;

    Color() = default;
    Color(double r, double g, double b, double a = 1) : red(r), green(g), blue(b), alpha(a) {}

    static Color rgba(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    // Components in 0..255 as layouts often give them; alpha stays 0..1.
    static Color rgb255(double r, double g, double b, double a = 1) { return {r / 255, g / 255, b / 255, a}; }
    static Color white(double w, double a = 1) { return {w, w, w, a}; }
    static Color clear() { return {0, 0, 0, 0}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color whiteColor() { return {1, 1, 1, 1}; }
    static Color gray() { return {0.5, 0.5, 0.5, 1}; }
    static Color lightGray() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
    static Color darkGray() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
    static Color redColor() { return {1, 0, 0, 1}; }
    static Color pattern(std::shared_ptr<const Image> image);

    [[nodiscard]] Color withAlpha(double a) const {
        Color c = *this;
        c.alpha = a;
        return c;
    }
    [[nodiscard]] bool isClear() const { return !patternImage && alpha <= 0; }
    friend bool operator==(const Color& x, const Color& y) {
        return x.red == y.red && x.green == y.green && x.blue == y.blue && x.alpha == y.alpha &&
               x.patternImage == y.patternImage;
    }
};

// Linear blend used by animations: t = 0 gives a, t = 1 gives b.
[[nodiscard]] Color mix(const Color& a, const Color& b, double t);

} // namespace kit::ui
