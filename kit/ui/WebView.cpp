/*
 * Fetches a page over HTTP, reduces its markup to plain text and a list of links, and draws both
 * in one column. loadRequest starts the transfer and finishLoad turns the response into text_ and
 * links_; loadHTMLString fills the same fields straight from a string. loadSerial_ ties the
 * asynchronous steps together: a new load, a string load or a stop raises it, and a callback
 * carrying an older serial returns without effect. draw and touchesEnded both take their positions
 * from layoutPage, so a tap lands on the link that is shown there.
 */
#include "kit/ui/WebView.h"

#include "kit/base/Text.h"
#include "kit/net/HttpRequest.h"
#include "kit/runtime/RunLoop.h"
#include "kit/ui/Graphics.h"
#include "kit/ui/Label.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace kit::ui {

WebView::WebView(const Rect& frame) : View(frame) { setBackgroundColor(Color::whiteColor()); }

WebView::~WebView() {
    if (request_) request_->clearHandlersAndCancel();
}

namespace {
bool isWebURL(const std::string& url) {
    std::string lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}
} // namespace

void WebView::loadRequest(const std::string& url) {
    auto d = delegate_.lock();
    // A refusal comes before any change: the URL is not recorded in requested_ and a load already
    // running goes on.
    if (d && !d->webViewShouldStartLoad(*this, url)) return;
    requested_.push_back(url);
    // The callbacks below capture this value and compare it with loadSerial_, so one left over
    // from a superseded load does nothing. They hold the view weakly, so a pending load does not
    // keep it alive.
    const std::uint64_t serial = ++loadSerial_;
    std::weak_ptr<View> weak = sharedFromThis();
    if (!isWebURL(url)) {
        // Only web pages open here: other schemes fail without loading anything.
        RunLoop::main().post([weak, serial] {
            auto self = std::static_pointer_cast<WebView>(weak.lock());
            // The failure is reported on a later turn of the loop; a stop or another load before
            // then raises the serial and silences it.
            if (!self || self->loadSerial_ != serial) return;
            if (auto dd = self->delegate_.lock()) dd->webViewDidFailLoad(*self, "unsupported URL");
        });
        return;
    }
    // Set before the page arrives, so currentURL() and reload() already refer to the page being
    // asked for.
    url_ = url;
    loading_ = true;
    // The old request loses its handlers before it is replaced, so it cannot report into the new
    // load.
    if (request_) request_->clearHandlersAndCancel();
    request_ = HttpRequest::make(url);
    request_->setTimeout(kTimeout);
    request_->setFinishedHandler([weak, serial](HttpRequest& r) {
        if (auto self = std::static_pointer_cast<WebView>(weak.lock())) self->finishLoad(serial, r);
    });
    request_->setFailedHandler([weak, serial](HttpRequest& r) {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || self->loadSerial_ != serial || r.isCancelled()) return;
        // The state is settled before the delegate is called, so a load that the delegate starts
        // from here keeps its own request_ and loading_.
        self->loading_ = false;
        self->request_.reset();
        if (auto dd = self->delegate_.lock()) dd->webViewDidFailLoad(*self, r.error().description);
    });
    RunLoop::main().post([weak, serial] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        // Did-start waits for a turn of the loop, so a stop or a new load made right after
        // loadRequest suppresses it.
        if (!self || self->loadSerial_ != serial) return;
        if (auto dd = self->delegate_.lock()) dd->webViewDidStartLoad(*self);
    });
    request_->start();
}

void WebView::finishLoad(std::uint64_t serial, HttpRequest& request) {
    if (loadSerial_ != serial) return;
    const std::string html = request.responseString();
    // Relative links resolve against the request's effective URL, or url_ when that is empty. url_
    // itself is not updated, so reload() asks for the original address again.
    const std::string base = request.effectiveUrl().empty() ? url_ : request.effectiveUrl();
    text_ = textOfHTML(html);
    links_ = linksOfHTML(html, base);
    loading_ = false;
    request_.reset();
    setNeedsDisplay();
    if (auto d = delegate_.lock()) d->webViewDidFinishLoad(*this);
}

// Raises the serial so that a page still on its way cannot replace this one. The delegate is not
// called and requested_ does not grow. With an empty baseURL only absolute links are kept, and
// reload() has nothing to load.
void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    ++loadSerial_;
    if (request_) request_->clearHandlersAndCancel();
    request_.reset();
    url_ = baseURL;
    text_ = textOfHTML(html);
    links_ = linksOfHTML(html, baseURL);
    loading_ = false;
    setNeedsDisplay();
}

// Leaves text_, links_ and url_ alone, so the last page stays on view and reload() can ask again.
// The delegate is not told.
void WebView::stopLoading() {
    ++loadSerial_;
    if (request_) request_->clearHandlersAndCancel();
    request_.reset();
    loading_ = false;
}

void WebView::reload() {
    // Goes through loadRequest, so the delegate is asked again and the URL is recorded once more.
    if (!url_.empty()) loadRequest(url_);
}

// One pass with two flags: inTag collects a tag up to its '>', and skip drops the characters
// between tags. "<p>a &amp; b</p><p>c</p>" becomes "a & b", a line break and "c"; the break after
// "c" is trimmed at the end.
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
                // Scripts and styles never show, nor does the title (a browser puts it in its bar).
                if (t.rfind("script", 0) == 0 || t.rfind("style", 0) == 0 || t.rfind("title", 0) == 0) skip = true;
                // The tests are prefixes because attributes may follow the name. A closing tag
                // starts with '/', so it never matches the opening tests above.
                if (t.rfind("/script", 0) == 0 || t.rfind("/style", 0) == 0 || t.rfind("/title", 0) == 0)
                    skip = false;
                // Prefixes again: "h" covers the headings, and hr, head and html as well. A break
                // is added only after text that does not already end in one, so "</p><p>" gives a
                // single break.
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
        // Tested after the tag handling, because the closing tag that clears skip must still be
        // parsed.
        if (skip) continue;
        if (c == '&') {
            static const std::pair<const char*, const char*> entities[] = {
                {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
            bool matched = false;
            for (auto [e, r] : entities) {
                if (html.compare(i, std::strlen(e), e) == 0) {
                    out += r;
                    // The loop's own ++i takes the last step: "&lt;" is four long, so i moves
                    // three here. The replacement is not scanned again, so "&amp;lt;" yields
                    // "&lt;" and not "<". An entity outside the table keeps its '&' and is copied
                    // as it stands.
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
            // A newline in the source is only white space: "a\n\nb" gives "a b", and nothing is
            // added after a break or a space.
            if (!out.empty() && out.back() != '\n' && out.back() != ' ') out += ' ';
            continue;
        }
        out += c;
    }
    return std::string(kit::text::trim(out));
}

namespace {
const Color kLinkColor = Color::rgb255(0, 102, 204);
constexpr double kMargin = 10;
constexpr double kLinkGap = 12;
Font pageFont() { return Font::systemFont(15); }

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// The value of an attribute inside a tag's text (`a href="..."`), or nothing.
std::optional<std::string> attribute(const std::string& tag, std::string_view name) {
    // The name is searched in a lowered copy but the value is cut from the original, so a URL
    // keeps its case. Both have the same length, so positions carry over.
    const std::string l = lower(tag);
    std::size_t at = 0;
    while ((at = l.find(name, at)) != std::string::npos) {
        // The name must follow white space, so the search passes over "data-href" and goes on to a
        // real href.
        const bool startsWord = at > 0 && std::isspace(static_cast<unsigned char>(l[at - 1]));
        std::size_t i = at + name.size();
        while (i < l.size() && l[i] == ' ') ++i;
        if (!startsWord || i >= l.size() || l[i] != '=') {
            at += name.size();
            continue;
        }
        ++i;
        while (i < l.size() && l[i] == ' ') ++i;
        if (i >= l.size()) return std::nullopt;
        const char quote = tag[i];
        if (quote == '"' || quote == '\'') {
            const auto end = tag.find(quote, i + 1);
            if (end == std::string::npos) return std::nullopt;
            return tag.substr(i + 1, end - i - 1);
        }
        // An unquoted value runs to the next blank, or to the end of the tag.
        const auto end = tag.find_first_of(" \t\n>", i);
        return tag.substr(i, end == std::string::npos ? std::string::npos : end - i);
    }
    return std::nullopt;
}

// An http(s) link resolved against the page's address; nothing for other schemes.
std::optional<std::string> resolve(const std::string& href, const std::string& base) {
    const std::string h(kit::text::trim(href));
    if (h.empty() || h[0] == '#') return std::nullopt;
    const auto colon = h.find(':');
    const auto slash = h.find('/');
    // A colon before the first slash marks a scheme; in "a/b:c" it belongs to the path.
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) {
        const std::string scheme = lower(h.substr(0, colon));
        if (scheme == "http" || scheme == "https") return h;
        return std::nullopt; // javascript:, mailto:, file: and the rest stay dead
    }
    // Without a scheme in the base, a relative link has nothing to resolve against and is dropped.
    const auto schemeEnd = base.find("://");
    if (schemeEnd == std::string::npos) return std::nullopt;
    const auto hostEnd = base.find_first_of("/?#", schemeEnd + 3);
    const std::string origin = base.substr(0, hostEnd);
    // A link that starts with "//" names its own host and takes only the scheme, with its colon,
    // from the base.
    if (kit::text::hasPrefix(h, "//")) return base.substr(0, schemeEnd + 1) + h;
    if (h[0] == '/') return origin + h;
    std::string path = hostEnd == std::string::npos ? "/" : base.substr(hostEnd);
    // The query goes first, so that a slash inside it is not taken for a folder. For a base path
    // "/a/b?q=1" and the link "c", this leaves "/a/b", then "/a/", and the result ends in "/a/c".
    path = path.substr(0, path.find_first_of("?#"));
    return origin + path.substr(0, path.rfind('/') + 1) + h;
}
} // namespace

std::vector<WebView::Link> WebView::linksOfHTML(const std::string& html, const std::string& baseURL) {
    std::vector<Link> out;
    std::size_t at = 0;
    while ((at = html.find('<', at)) != std::string::npos) {
        const auto close = html.find('>', at);
        if (close == std::string::npos) break;
        const std::string tag = html.substr(at + 1, close - at - 1);
        at = close + 1;
        // The white space after the 'a' keeps tags such as "abbr" and "article" out.
        if (tag.size() < 2 || std::tolower(static_cast<unsigned char>(tag[0])) != 'a' ||
            !std::isspace(static_cast<unsigned char>(tag[1])))
            continue;
        const auto href = attribute(tag, "href");
        if (!href) continue;
        const auto url = resolve(*href, baseURL);
        if (!url) continue;
        // Lowered so that "</A>" is found too. The offset counts from the end of the opening tag,
        // as does the cut below; with no closing tag the rest of the page becomes the link's text.
        const std::string lowerHtml = lower(std::string_view(html).substr(close + 1));
        const auto end = lowerHtml.find("</a");
        const std::string inner = html.substr(close + 1, end == std::string::npos ? std::string::npos : end);
        std::string text = textOfHTML(inner);
        // A link without text, such as one around a picture, shows its address instead.
        out.push_back({text.empty() ? *url : std::move(text), *url});
    }
    return out;
}

// Works everything out anew from text_, links_ and the bounds on each call, so there is no stored
// layout to keep in step when one of them changes.
WebView::PageLayout WebView::layoutPage() const {
    PageLayout page;
    const Rect b = bounds();
    const Font f = pageFont();
    const auto layout = layoutText(text_, f, {b.width() - 2 * kMargin, 0}, LineBreakMode::WordWrap, 0);
    double y = kMargin;
    for (const auto& line : layout.lines) page.lines.push_back({line.text, {kMargin, kMargin + line.y}});
    // Links start below the text: with text 100 high, y is 10 + 100 + 12 = 122. A first link 18
    // high puts the second at 122 + 18 + 6 = 146.
    y += layout.size.height + (links_.empty() ? 0 : kLinkGap);
    for (std::size_t i = 0; i < links_.size(); ++i) {
        const Size size = sizeOfText(links_[i].text, f);
        page.links.push_back({i, Rect(kMargin, y, std::min(size.width, b.width() - 2 * kMargin), size.height)});
        y += size.height + 6;
    }
    return page;
}

void WebView::draw(GraphicsContext& ctx, const Rect&) {
    const Font f = pageFont();
    const PageLayout page = layoutPage();
    for (const auto& [text, at] : page.lines) ctx.drawText(text, f, Color::black(), at);
    for (const auto& [index, r] : page.links) {
        ctx.drawText(links_[index].text, f, kLinkColor, r.origin);
        // The underline is the bottom unit of the link's own rectangle, so it lies within the tap
        // area.
        ctx.fillRect({r.x(), r.maxY() - 1, r.width(), 1}, kLinkColor);
    }
}

void WebView::touchesEnded(const Touch& touch) {
    const Point p = touch.locationInView(this);
    for (const auto& [index, r] : layoutPage().links) {
        if (r.contains(p)) {
            const std::string url = links_[index].url; // the load replaces the list
            loadRequest(url);
            return;
        }
    }
    // Only touches that end outside the links reach the base class.
    View::touchesEnded(touch);
}

void WebView::dumpAttributes(std::string& out) const {
    // The dump's text attribute carries the address, not the page's text, and is left out while
    // there is no address.
    if (!url_.empty()) out += " text=" + dumpQuote(url_);
}

} // namespace kit::ui
