#include "kit/render/Painter.h"

#include "kit/device/Device.h"
#include "kit/render/TextDrawing.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Graphics.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Layer.h"
#include "kit/ui/TextField.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace kit::render {

using ui::AffineTransform;
using ui::Color;
using ui::Point;
using ui::Rect;
using ui::Size;

namespace {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// A read-only cairo view of an image's pixels (no copy: cairo never draws into it).
SurfacePtr surfaceFor(const ui::PixelBuffer& px) {
    if (px.width <= 0 || px.height <= 0 || px.bytes.empty() ||
        px.bytes.size() < std::size_t(px.stride) * std::size_t(px.height))
        return nullptr;
    auto* data = const_cast<unsigned char*>(px.bytes.data());
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        data, px.opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, px.width, px.height, px.stride);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return SurfacePtr(s);
}

void roundedRectPath(cairo_t* cr, const Rect& r, double radius) {
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    if (radius <= 0) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        return;
    }
    const double x0 = r.x(), y0 = r.y(), x1 = r.x() + r.width(), y1 = r.y() + r.height();
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// The kit's drawing interface on a cairo context. Alpha is kept here (cairo has no global
// alpha) and multiplies every colour and picture drawn.
class CairoContext final : public ui::GraphicsContext {
public:
    CairoContext(cairo_t* cr, TextDrawing& text) : cr_(cr), text_(text) {}

    void save() override {
        cairo_save(cr_);
        alphas_.push_back(alpha_);
    }
    void restore() override {
        if (alphas_.empty()) return; // an unbalanced restore from a draw hook must not unwind ours
        cairo_restore(cr_);
        alpha_ = alphas_.back();
        alphas_.pop_back();
    }
    void translate(double dx, double dy) override { cairo_translate(cr_, dx, dy); }
    void concat(const AffineTransform& t) override {
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
        if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) {
            // A degenerate transform (scale 0) shows nothing; clip everything away.
            cairo_new_path(cr_);
            cairo_rectangle(cr_, 0, 0, 0, 0);
            cairo_clip(cr_);
            return;
        }
        cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
        cairo_transform(cr_, &m);
    }
    [[nodiscard]] AffineTransform deviceTransform() const override {
        cairo_matrix_t m;
        cairo_get_matrix(cr_, &m);
        return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
    }
    void clipToRect(const Rect& r) override {
        cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
        cairo_clip(cr_);
    }
    void setAlpha(double a) override { alpha_ *= std::clamp(a, 0.0, 1.0); }
    bool writePixels(const Rect& r, const PixelWriter& write) override;
    [[nodiscard]] double alpha() const { return alpha_; }
    void resetAlpha() { alpha_ = 1; }

    void fillRect(const Rect& r, const Color& c) override {
        if (!setSource(c)) return;
        cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
        fillPath();
    }
    void fillRoundedRect(const Rect& r, double radius, const Color& c) override {
        if (!setSource(c)) return;
        roundedRectPath(cr_, r, radius);
        fillPath();
    }
    void strokeRect(const Rect& r, const Color& c, double lineWidth) override {
        if (lineWidth <= 0 || !setSource(c)) return;
        cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
        cairo_set_line_width(cr_, lineWidth);
        cairo_stroke(cr_);
    }
    void strokeRoundedRect(const Rect& r, double radius, const Color& c, double lineWidth) {
        if (lineWidth <= 0 || !setSource(c)) return;
        roundedRectPath(cr_, r, radius);
        cairo_set_line_width(cr_, lineWidth);
        cairo_stroke(cr_);
    }
    void fillEllipse(const Rect& r, const Color& c) override {
        if (r.isEmpty() || !setSource(c)) return;
        cairo_save(cr_);
        cairo_translate(cr_, r.midX(), r.midY());
        cairo_scale(cr_, r.width() / 2, r.height() / 2);
        cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr_);
        fillPath();
    }
    void strokeLine(Point a, Point b, const Color& c, double lineWidth) override {
        if (lineWidth <= 0 || !setSource(c)) return;
        cairo_move_to(cr_, a.x, a.y);
        cairo_line_to(cr_, b.x, b.y);
        cairo_set_line_width(cr_, lineWidth);
        cairo_stroke(cr_);
    }
    void drawImage(const ui::Image& image, const Rect& r) override;
    // A picture of pixels stretched over `r`.
    void drawPixels(const ui::PixelBuffer& px, const Rect& r) {
        if (alpha_ <= 0) return;
        if (auto s = surfaceFor(px)) drawPart(s.get(), 0, 0, px.width, px.height, r, false, 1);
    }
    void drawText(std::string_view text, const ui::Font& font, const Color& color, Point topLeft) override {
        if (text.empty() || color.alpha * alpha_ <= 0) return;
        cairo_set_source_rgba(cr_, color.red, color.green, color.blue, color.alpha * alpha_);
        text_.draw(cr_, text, font, topLeft);
    }

private:
    // Sets the colour (or the tiled picture of a pattern colour) as the source; false when
    // nothing would show.
    bool setSource(const Color& c) {
        if (c.patternImage) {
            const auto px = c.patternImage->pixelsToDraw({});
            auto s = px ? surfaceFor(*px) : nullptr;
            if (!s || alpha_ <= 0) return false;
            cairo_pattern_t* p = cairo_pattern_create_for_surface(s.get());
            cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
            cairo_matrix_t m;
            cairo_matrix_init_scale(&m, c.patternImage->scale(), c.patternImage->scale());
            cairo_pattern_set_matrix(p, &m);
            cairo_set_source(cr_, p);
            cairo_pattern_destroy(p);
            pattern_ = true;
            return true;
        }
        const double a = c.alpha * alpha_;
        pattern_ = false;
        if (a <= 0) return false;
        cairo_set_source_rgba(cr_, c.red, c.green, c.blue, a);
        return true;
    }
    void fillPath() {
        if (pattern_ && alpha_ < 1) {
            cairo_save(cr_);
            cairo_clip(cr_);
            cairo_paint_with_alpha(cr_, alpha_);
            cairo_restore(cr_);
        } else {
            cairo_fill(cr_);
        }
    }
    // Draws pixels (sx, sy, sw, sh) of `s` into `dst`.
    void drawPart(cairo_surface_t* s, double sx, double sy, double sw, double sh, const Rect& dst, bool tile,
                  double scale) {
        if (sw <= 0 || sh <= 0 || dst.width() <= 0 || dst.height() <= 0) return;
        cairo_surface_t* sub = cairo_surface_create_for_rectangle(s, sx, sy, sw, sh);
        cairo_save(cr_);
        cairo_rectangle(cr_, dst.x(), dst.y(), dst.width(), dst.height());
        cairo_clip(cr_);
        cairo_translate(cr_, dst.x(), dst.y());
        if (tile)
            cairo_scale(cr_, 1 / scale, 1 / scale);
        else
            cairo_scale(cr_, dst.width() / sw, dst.height() / sh);
        cairo_set_source_surface(cr_, sub, 0, 0);
        cairo_pattern_t* p = cairo_get_source(cr_);
        cairo_pattern_set_extend(p, tile ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(p, CAIRO_FILTER_BILINEAR);
        if (alpha_ >= 1)
            cairo_paint(cr_);
        else
            cairo_paint_with_alpha(cr_, alpha_);
        cairo_restore(cr_);
        cairo_surface_destroy(sub);
    }

    cairo_t* cr_;
    TextDrawing& text_;
    double alpha_ = 1;
    bool pattern_ = false; // the source is a tiled picture: alpha applies when painting
    std::vector<double> alphas_;
};

bool CairoContext::writePixels(const Rect& r, const PixelWriter& write) {
    if (alpha_ < 1 || !write) return false;
    cairo_surface_t* target = cairo_get_target(cr_);
    if (cairo_get_group_target(cr_) != target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE)
        return false;
    const cairo_format_t format = cairo_image_surface_get_format(target);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0) return false;
    double ox = 0, oy = 0;
    cairo_surface_get_device_offset(target, &ox, &oy);
    const double left = m.xx * r.x() + m.x0 + ox, top = m.yy * r.y() + m.y0 + oy;
    const double right = m.xx * r.maxX() + m.x0 + ox, bottom = m.yy * r.maxY() + m.y0 + oy;
    const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    if (!whole(left) || !whole(top) || !whole(right) || !whole(bottom)) return false;
    const int x = int(std::lround(left)), y = int(std::lround(top));
    const int w = int(std::lround(right)) - x, h = int(std::lround(bottom)) - y;
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > cairo_image_surface_get_width(target) ||
        y + h > cairo_image_surface_get_height(target))
        return false;
    // Every pixel written must be one the clip lets through.
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr_);
    bool inside = false;
    if (clip->status == CAIRO_STATUS_SUCCESS)
        for (int i = 0; i < clip->num_rectangles && !inside; ++i) {
            const cairo_rectangle_t& c = clip->rectangles[i];
            inside = c.x <= r.x() + 1e-9 && c.y <= r.y() + 1e-9 && c.x + c.width >= r.maxX() - 1e-9 &&
                     c.y + c.height >= r.maxY() - 1e-9;
        }
    cairo_rectangle_list_destroy(clip);
    if (!inside) return false;
    cairo_surface_flush(target);
    const auto stride = std::size_t(cairo_image_surface_get_stride(target));
    std::uint8_t* first = cairo_image_surface_get_data(target) + std::size_t(y) * stride + std::size_t(x) * 4;
    if (!write(first, w, h, stride)) return false;
    cairo_surface_mark_dirty_rectangle(target, x, y, w, h);
    return true;
}

void CairoContext::drawImage(const ui::Image& image, const Rect& r) {
    // A missing picture shows nothing, as a nil image would.
    if (image.isPlaceholder() || alpha_ <= 0 || r.width() <= 0 || r.height() <= 0) return;
    const bool tile = image.resizingMode() == ui::ImageResizingMode::Tile;
    const ui::EdgeInsets caps = image.capInsets();
    // A whole picture needs no more pixels than the screen's it covers; a nine-part or tiled one
    // keeps its own.
    Size drawn;
    if (caps.isZero() && !tile) {
        double wx = r.width(), wy = 0, hx = 0, hy = r.height();
        cairo_user_to_device_distance(cr_, &wx, &wy);
        cairo_user_to_device_distance(cr_, &hx, &hy);
        drawn = {std::hypot(wx, wy), std::hypot(hx, hy)};
    }
    const auto px = image.pixelsToDraw(drawn);
    if (!px) return;
    auto s = surfaceFor(*px);
    if (!s) return;
    const Size points = image.size();
    // Pixels a point as decoded: a picture read when drawn may have fewer than its files.
    const double scale = points.width > 0 ? px->width / points.width : image.scale() > 0 ? image.scale() : 1;
    const double pw = px->width, ph = px->height;
    if (caps.isZero()) {
        drawPart(s.get(), 0, 0, pw, ph, r, tile, scale);
        return;
    }
    // Nine parts: the corners keep their size, the edges stretch (or tile) along one axis,
    // the centre along both. Caps larger than the destination shrink proportionally.
    double l = caps.left, rt = caps.right, t = caps.top, b = caps.bottom;
    if (l + rt > r.width() && l + rt > 0) {
        const double k = r.width() / (l + rt);
        l *= k;
        rt *= k;
    }
    if (t + b > r.height() && t + b > 0) {
        const double k = r.height() / (t + b);
        t *= k;
        b *= k;
    }
    const double sxs[4] = {0, caps.left * scale, pw - caps.right * scale, pw};
    const double sys[4] = {0, caps.top * scale, ph - caps.bottom * scale, ph};
    const double dxs[4] = {r.x(), r.x() + l, r.x() + r.width() - rt, r.x() + r.width()};
    const double dys[4] = {r.y(), r.y() + t, r.y() + r.height() - b, r.y() + r.height()};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const Rect dst(dxs[col], dys[row], dxs[col + 1] - dxs[col], dys[row + 1] - dys[row]);
            const bool stretchPart = row == 1 || col == 1;
            drawPart(s.get(), sxs[col], sys[row], sxs[col + 1] - sxs[col], sys[row + 1] - sys[row], dst,
                     tile && stretchPart, scale);
        }
    }
}

// Transition subtypes name edges of the portrait screen, as the tablet gave them however it
// was held, and name its vertical edges the layer way up: "fromTop" starts at the edge where
// view coordinates end, "fromBottom" where they begin. The window is that screen in landscape,
// so an edge turns with the interface orientation as keyboard frames do (in orientation 3 the
// portrait left edge is the window's bottom; in 4 its top). A next page on a swipe to the left
// ("fromTop" in orientation 3) thus comes in from the window's right. The unit vector points
// to where the new look starts.
Point windowEdge(const std::string& subtype) {
    Point portrait;
    if (subtype == "fromTop")
        portrait = {0, 1};
    else if (subtype == "fromBottom")
        portrait = {0, -1};
    else if (subtype == "fromLeft")
        portrait = {-1, 0};
    else if (subtype == "fromRight")
        portrait = {1, 0};
    else
        return {1, 0}; // no side named: from the window's right
    switch (Device::current().interfaceOrientation()) {
    case InterfaceOrientationLandscapeRight:
        return {portrait.y, -portrait.x};
    case InterfaceOrientationLandscapeLeft:
        return {-portrait.y, portrait.x};
    default:
        return portrait;
    }
}

// Where a transition's two looks stand at its progress.
struct TransitionPlacement {
    Point newOffset;
    Point oldOffset;
    double newAlpha = 1;
    bool oldOnTop = false; // "reveal": the old look slides off over the new one
};

TransitionPlacement placeTransition(const ui::TransitionState& tr, const Size& size) {
    const double rest = 1 - std::clamp(tr.progress, 0.0, 1.0);
    TransitionPlacement place;
    if (tr.type == "fade") {
        place.newAlpha = 1 - rest;
        return place;
    }
    const Point edge = windowEdge(tr.subtype);
    const Point span{edge.x * size.width, edge.y * size.height};
    const Point away{-span.x * (1 - rest), -span.y * (1 - rest)};
    if (tr.type == "reveal") {
        place.oldOffset = away;
        place.oldOnTop = true;
        return place;
    }
    place.newOffset = {span.x * rest, span.y * rest};
    if (tr.type == "push") place.oldOffset = away;
    return place;
}

// Walks the tree and draws each view: position and transform, alpha, clip, background, the
// view's own draw hook, subviews, border.
class TreeDrawer {
public:
    TreeDrawer(cairo_t* cr, CairoContext& ctx) : cr_(cr), ctx_(ctx) {}
    bool sawMotion = false;

    void drawView(ui::View& v) {
        if (v.isHidden()) return;
        double alpha = std::clamp(v.presentationAlpha(), 0.0, 1.0);
        if (alpha <= 0.001) return;
        const Rect pf = v.presentationFrame();
        if (!visible(pf, v)) return;
        const Rect pb = v.presentationBounds();
        const AffineTransform t = v.presentationTransform();
        const Point c{pf.midX() - t.tx, pf.midY() - t.ty};

        ctx_.save();
        ctx_.translate(c.x, c.y);
        if (!t.isIdentity()) ctx_.concat(t);
        ctx_.translate(-pb.width() / 2, -pb.height() / 2);
        const auto transitions = v.layer().activeTransitions();
        const ui::TransitionState* transition = transitions.empty() ? nullptr : &transitions.front();
        TransitionPlacement place;
        if (transition) {
            sawMotion = true;
            place = placeTransition(*transition, pb.size);
            // Every frame paints the transition's whole area: the look it started from beneath
            // (or over) the new one, and nothing of either outside it.
            ctx_.clipToRect({0, 0, pb.width(), pb.height()});
            if (!place.oldOnTop) drawBefore(*transition, place.oldOffset, pb, alpha);
            ctx_.save();
            ctx_.translate(place.newOffset.x, place.newOffset.y);
            alpha *= place.newAlpha;
        }
        const bool group = alpha < 1 && hasVisibleSubviews(v);
        if (group) {
            if (v.clipsToBounds()) ctx_.clipToRect({0, 0, pb.width(), pb.height()});
            cairo_push_group(cr_);
            const double keep = ctx_.alpha();
            ctx_.resetAlpha();
            drawBody(v, pb);
            ctx_.resetAlpha();
            ctx_.setAlpha(keep);
            cairo_pop_group_to_source(cr_);
            cairo_paint_with_alpha(cr_, alpha * keep);
        } else {
            ctx_.setAlpha(alpha);
            drawBody(v, pb);
        }
        if (transition) {
            ctx_.restore();
            if (place.oldOnTop) drawBefore(*transition, place.oldOffset, pb, v.presentationAlpha());
        }
        ctx_.restore();
    }

    // Everything of the view in its own space (frame origin at 0,0), without its position,
    // transform and alpha.
    void drawBody(ui::View& v, const Rect& pb) {
        const ui::Layer& layer = v.layer();
        const double radius = layer.cornerRadius();
        const Rect local{0, 0, pb.width(), pb.height()};
        ctx_.save();
        if (v.clipsToBounds()) {
            roundedRectPath(cr_, local, radius);
            cairo_clip(cr_);
        }
        const Color bg = v.presentationBackgroundColor();
        if (!bg.isClear()) {
            if (radius > 0)
                ctx_.fillRoundedRect(local, radius, bg);
            else
                ctx_.fillRect(local, bg);
        }
        ctx_.translate(-pb.x(), -pb.y());
        {
            ctx_.save();
            v.draw(ctx_, pb);
            ctx_.restore();
        }
        if (auto* iv = dynamic_cast<ui::ImageView*>(&v); iv && iv->isAnimating()) sawMotion = true;
        if (auto* tf = dynamic_cast<ui::TextField*>(&v); tf && tf->isEditing()) drawCaret(*tf);
        const auto& subviews = v.subviews();
        for (std::size_t i = firstShown(subviews); i < subviews.size(); ++i)
            drawView(*subviews[i]);
        ctx_.restore();
        if (layer.borderWidth() > 0) {
            const double w = layer.borderWidth();
            ctx_.strokeRoundedRect(local.insetBy(w / 2, w / 2), std::max(0.0, radius - w / 2),
                                   layer.borderColor(), w);
        }
    }

private:
    // The look a transition started from, at `offset` in the view's own space.
    void drawBefore(const ui::TransitionState& tr, Point offset, const Rect& pb, double alpha) {
        if (!tr.before) return;
        ctx_.save();
        ctx_.setAlpha(std::clamp(alpha, 0.0, 1.0));
        ctx_.drawPixels(*tr.before, {offset.x, offset.y, pb.width(), pb.height()});
        ctx_.restore();
    }

    // A steady caret after the text of the field being edited (steady, so an idle screen with
    // a focused field draws no frames). Its place follows the field's own text layout.
    void drawCaret(const ui::TextField& f) {
        const Rect b = f.bounds();
        const double left = (f.leftView() ? f.leftView()->frame().width() : 0) +
                            (f.borderStyle == ui::TextBorderStyle::None ? 0 : 7);
        const double right = f.rightView() ? f.rightView()->frame().width() : 0;
        const double w = b.width() - left - right;
        double textWidth = 0;
        if (!f.text().empty()) {
            const auto layout =
                ui::layoutText(f.displayedText(), f.font(), {w, 0}, ui::LineBreakMode::TruncateTail, 1);
            if (!layout.lines.empty()) textWidth = layout.lines[0].width;
        }
        double x = left + textWidth;
        if (f.textAlignment == ui::TextAlignment::Center)
            x = left + (w + textWidth) / 2;
        else if (f.textAlignment == ui::TextAlignment::Right)
            x = left + w;
        const double h = f.font().lineHeight();
        ctx_.fillRect({b.x() + std::min(x, b.width() - 2), b.y() + (b.height() - h) / 2, 2, h},
                      ui::Color::rgb255(66, 107, 242));
    }

    // Views wholly outside the current clip are skipped (long scroll views hold many).
    bool visible(const Rect& frameInParent, const ui::View& v) const {
        if (!v.subviews().empty() && !v.clipsToBounds()) return true; // subviews may draw outside
        double x0, y0, x1, y1;
        cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
        // A border's antialiased edge may reach a little outside; a plain view that only
        // touches the clip's edge (the pager's next page) paints nothing inside it.
        const double pad = v.layer().borderWidth() > 0 ? v.layer().borderWidth() + 1 : 0;
        return frameInParent.maxX() + pad > x0 && frameInParent.minX() - pad < x1 &&
               frameInParent.maxY() + pad > y0 && frameInParent.minY() - pad < y1;
    }
    // Index of the last subview that paints all that can still show opaquely: those beneath it
    // never show (the first-run guide over the home page), so they are not drawn at all.
    std::size_t firstShown(const std::vector<std::shared_ptr<ui::View>>& subviews) const {
        if (subviews.size() < 2) return 0;
        double x0, y0, x1, y1;
        cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
        for (std::size_t i = subviews.size(); i-- > 1;) {
            const ui::View& s = *subviews[i];
            if (s.isHidden() || s.presentationAlpha() < 1 || !s.presentationTransform().isIdentity() ||
                s.layer().cornerRadius() > 0)
                continue;
            const Color bg = s.presentationBackgroundColor();
            if (bg.alpha < 1 || bg.patternImage) continue;
            const Rect f = s.presentationFrame();
            if (f.minX() > x0 || f.minY() > y0 || f.maxX() < x1 || f.maxY() < y1) continue;
            // A transition shows the look it started from, which may not be opaque.
            if (!s.layer().activeTransitions().empty()) continue;
            return i;
        }
        return 0;
    }
    static bool hasVisibleSubviews(const ui::View& v) {
        return std::any_of(v.subviews().begin(), v.subviews().end(),
                           [](const auto& s) { return !s->isHidden(); });
    }

    cairo_t* cr_;
    CairoContext& ctx_;
};

cairo_t* makeContext(cairo_surface_t* surface, double scale) {
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    return cr;
}

ui::PixelBuffer copyOut(cairo_surface_t* s) {
    ui::PixelBuffer out;
    cairo_surface_flush(s);
    out.width = cairo_image_surface_get_width(s);
    out.height = cairo_image_surface_get_height(s);
    out.stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    if (data) out.bytes.assign(data, data + std::size_t(out.stride) * std::size_t(out.height));
    return out;
}

} // namespace

struct Painter::Surface {
    struct AlignedDelete {
        void operator()(std::uint8_t* p) const { ::operator delete[](p, kAlignment); }
    };
    // The window's pixels start on a 64-byte line, as mpv wants a frame it converts straight into
    // them (writePixels): unaligned, it converts through a copy of the whole frame. The surface
    // only borrows them, so it goes first.
    static constexpr std::align_val_t kAlignment{64};
    std::unique_ptr<std::uint8_t[], AlignedDelete> pixels;
    SurfacePtr surface;
    int width = 0;
    int height = 0;
    TextDrawing text;
};

Painter::Painter(double scale) : surface_(std::make_unique<Surface>()), scale_(scale == 2 ? 2 : 1) {}

Painter::~Painter() = default;

void Painter::setScale(double scale) {
    scale_ = scale == 2 ? 2 : 1;
    drawn_ = false;
}

bool Painter::needsFrame(const ui::Window& window) const {
    if (!drawn_ || lastWindow_ != &window || lastFrameMoving_) return true;
    if (ui::renderGeneration() != generation_) return true;
    return ui::ViewAnimation::hasRunningAnimations();
}

bool Painter::renderWindow(ui::Window& window, bool force) {
    window.layoutTree();
    if (!force && !needsFrame(window)) return false;
    const Rect b = window.bounds();
    const int w = std::max(1, int(std::lround(b.width() * scale_)));
    const int h = std::max(1, int(std::lround(b.height() * scale_)));
    if (!surface_->surface || surface_->width != w || surface_->height != h) {
        surface_->surface.reset();
        const int stride = (cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w) + 63) / 64 * 64;
        surface_->pixels.reset(new (Surface::kAlignment) std::uint8_t[std::size_t(stride) * std::size_t(h)]());
        surface_->surface.reset(
            cairo_image_surface_create_for_data(surface_->pixels.get(), CAIRO_FORMAT_ARGB32, w, h, stride));
        surface_->width = w;
        surface_->height = h;
    }
    // Read the generation before drawing: a draw hook that marks the tree dirty asks for
    // another frame rather than being lost.
    generation_ = ui::renderGeneration();
    cairo_t* cr = makeContext(surface_->surface.get(), scale_);
    // Clear first so a clear window stays clear; a window whose own background covers every
    // pixel needs no clearing (a full-screen pass saved on every frame of a movie).
    const Color bg = window.presentationBackgroundColor();
    const bool covered = !bg.patternImage && bg.alpha >= 1 && window.layer().cornerRadius() <= 0;
    if (!covered) {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    CairoContext ctx(cr, surface_->text);
    TreeDrawer drawer(cr, ctx);
    // The window is the root: its frame is the screen.
    drawer.drawBody(window, window.presentationBounds());
    cairo_destroy(cr);
    cairo_surface_flush(surface_->surface.get());
    surface_->text.endFrame();
    lastFrameMoving_ = drawer.sawMotion || ui::ViewAnimation::hasRunningAnimations();
    lastWindow_ = &window;
    drawn_ = true;
    ++framesDrawn_;
    return true;
}

const std::uint8_t* Painter::frameData() const {
    return surface_->surface ? cairo_image_surface_get_data(surface_->surface.get()) : nullptr;
}
int Painter::frameWidth() const {
    return surface_->width;
}
int Painter::frameHeight() const {
    return surface_->height;
}
int Painter::frameStride() const {
    return surface_->surface ? cairo_image_surface_get_stride(surface_->surface.get()) : 0;
}

ui::PixelBuffer Painter::frame() const {
    if (!surface_->surface) return {};
    return copyOut(surface_->surface.get());
}

ui::PixelBuffer Painter::renderView(ui::View& view, double scale) {
    scale = scale == 2 ? 2 : 1;
    view.layoutIfNeeded();
    const Rect pb = view.presentationBounds();
    // Drawn straight into the buffer handed back: a transition's snapshot is a whole screen.
    ui::PixelBuffer out;
    out.width = std::max(1, int(std::lround(pb.width() * scale)));
    out.height = std::max(1, int(std::lround(pb.height() * scale)));
    out.stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, out.width);
    out.bytes.assign(std::size_t(out.stride) * std::size_t(out.height), 0);
    SurfacePtr surface(cairo_image_surface_create_for_data(out.bytes.data(), CAIRO_FORMAT_ARGB32, out.width,
                                                           out.height, out.stride));
    TextDrawing text;
    cairo_t* cr = makeContext(surface.get(), scale);
    CairoContext ctx(cr, text);
    TreeDrawer drawer(cr, ctx);
    drawer.drawBody(view, pb);
    cairo_destroy(cr);
    cairo_surface_finish(surface.get());
    return out;
}

} // namespace kit::render
