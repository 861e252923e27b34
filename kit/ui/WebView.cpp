#include "kit/ui/WebView.h"

#include "kit/base/Text.h"
#include "kit/runtime/RunLoop.h"
#include "kit/ui/Graphics.h"
#include "kit/ui/Label.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace kit::ui {

WebView::WebView(const Rect& frame) : View(frame) { setBackgroundColor(Color::whiteColor()); }

namespace {
bool isWebURL(const std::string& url) {
    std::string lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}
} // namespace

void WebView::loadRequest(const std::string& url) {
    auto d = delegate_.lock();
    if (d && !d->webViewShouldStartLoad(*this, url)) return;
    requested_.push_back(url);
    const std::uint64_t serial = ++loadSerial_;
    std::weak_ptr<View> weak = sharedFromThis();
    if (!isWebURL(url)) {
        // Only web pages open here: other schemes fail without loading anything.
        RunLoop::main().post([weak, serial] {
            auto self = std::static_pointer_cast<WebView>(weak.lock());
            if (!self || self->loadSerial_ != serial) return;
            if (auto dd = self->delegate_.lock()) dd->webViewDidFailLoad(*self, "unsupported URL");
        });
        return;
    }
    url_ = url;
    loading_ = true;
    RunLoop::main().post([weak, serial] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || self->loadSerial_ != serial) return;
        if (auto dd = self->delegate_.lock()) dd->webViewDidStartLoad(*self);
        self->loading_ = false;
        if (auto dd = self->delegate_.lock()) dd->webViewDidFinishLoad(*self);
    });
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    ++loadSerial_;
    url_ = baseURL;
    text_ = textOfHTML(html);
    loading_ = false;
    setNeedsDisplay();
}

void WebView::stopLoading() {
    ++loadSerial_;
    loading_ = false;
}

void WebView::reload() {
    if (!url_.empty()) loadRequest(url_);
}

std::string WebView::textOfHTML(const std::string& html) {
    std::string out;
    bool inTag = false;
    std::string tag;
    bool skip = false; // inside <script> or <style>
    for (std::size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (inTag) {
            if (c == '>') {
                inTag = false;
                std::string t = tag;
                std::transform(t.begin(), t.end(), t.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
                if (t.rfind("script", 0) == 0 || t.rfind("style", 0) == 0) skip = true;
                if (t.rfind("/script", 0) == 0 || t.rfind("/style", 0) == 0) skip = false;
                if (t.rfind("br", 0) == 0 || t.rfind("p", 0) == 0 || t.rfind("/p", 0) == 0 || t.rfind("div", 0) == 0 ||
                    t.rfind("/div", 0) == 0 || t.rfind("li", 0) == 0 || t.rfind("h", 0) == 0)
                    if (!out.empty() && out.back() != '\n') out += '\n';
            } else {
                tag += c;
            }
            continue;
        }
        if (c == '<') {
            inTag = true;
            tag.clear();
            continue;
        }
        if (skip) continue;
        if (c == '&') {
            static const std::pair<const char*, const char*> entities[] = {
                {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
            bool matched = false;
            for (auto [e, r] : entities) {
                if (html.compare(i, std::strlen(e), e) == 0) {
                    out += r;
                    i += std::strlen(e) - 1;
                    matched = true;
                    break;
                }
            }
            if (matched) continue;
        }
        if (c == '\r' || c == '\t') {
            out += ' ';
            continue;
        }
        if (c == '\n') {
            if (!out.empty() && out.back() != '\n' && out.back() != ' ') out += ' ';
            continue;
        }
        out += c;
    }
    return std::string(kit::text::trim(out));
}

void WebView::draw(GraphicsContext& ctx, const Rect&) {
    const Rect b = bounds();
    const Font f = Font::systemFont(15);
    const auto layout = layoutText(text_, f, {b.width() - 20, 0}, LineBreakMode::WordWrap, 0);
    for (const auto& line : layout.lines) ctx.drawText(line.text, f, Color::black(), {10, 10 + line.y});
}

void WebView::dumpAttributes(std::string& out) const {
    if (!url_.empty()) out += " text=" + dumpQuote(url_);
}

} // namespace kit::ui
