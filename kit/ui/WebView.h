#pragma once
// A web view stand-in: it fetches http and https pages through the kit's HTTP client (with
// the shared cookie store) and shows their text, with their links listed under it; a tap on a
// link loads it. It runs no scripts: script and style content never shows or runs. Navigation
// can be intercepted through the delegate's should-start hook.

#include "kit/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace kit {
class HttpRequest;
}

namespace kit::ui {

class WebView;

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool webViewShouldStartLoad(WebView&, const std::string& /*url*/) { return true; }
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void webViewDidFailLoad(WebView&, const std::string& /*error*/) {}
};

class WebView : public View {
public:
    static constexpr double kTimeout = 30.0;

    struct Link {
        std::string text;
        std::string url; // absolute, http or https
    };

    explicit WebView(const Rect& frame = {});
    ~WebView() override;
    [[nodiscard]] std::string className() const override { return "WebView"; }
    void setDelegate(std::weak_ptr<WebViewDelegate> d) { delegate_ = std::move(d); }

    // Starts a load: did-start on the next turn of the loop, then did-finish when the page has
    // arrived (any HTTP status), or did-fail for a transport failure or a URL that is not http
    // or https.
    void loadRequest(const std::string& url);
    // Shows the text of an HTML document (markup stripped).
    void loadHTMLString(const std::string& html, const std::string& baseURL = {});
    void stopLoading();
    void reload();
    [[nodiscard]] bool isLoading() const { return loading_; }
    [[nodiscard]] const std::string& currentURL() const { return url_; }
    [[nodiscard]] const std::vector<std::string>& requestedURLs() const { return requested_; }
    [[nodiscard]] const std::string& pageText() const { return text_; }
    [[nodiscard]] const std::vector<Link>& links() const { return links_; }
    bool scalesPageToFit = false;

    [[nodiscard]] static std::string textOfHTML(const std::string& html);
    // The page's http and https links, resolved against `baseURL`.
    [[nodiscard]] static std::vector<Link> linksOfHTML(const std::string& html, const std::string& baseURL);
    void touchesEnded(const Touch& touch) override;
    void draw(GraphicsContext& context, const Rect& rect) override;
    void dumpAttributes(std::string& out) const override;

private:
    struct PageLayout {
        std::vector<std::pair<std::string, Point>> lines;
        std::vector<std::pair<std::size_t, Rect>> links; // link index, where it is drawn
    };
    [[nodiscard]] PageLayout layoutPage() const;
    void finishLoad(std::uint64_t serial, HttpRequest& request);

    std::weak_ptr<WebViewDelegate> delegate_;
    std::string url_, text_;
    std::vector<Link> links_;
    std::vector<std::string> requested_;
    std::shared_ptr<HttpRequest> request_;
    bool loading_ = false;
    std::uint64_t loadSerial_ = 0;
};

} // namespace kit::ui
