#pragma once
// A web view stand-in: it records the pages it is asked to load (http and https only) and
// shows a page's text once the app hands it over. Navigation can be intercepted through the
// delegate's should-start hook.

#include "kit/ui/View.h"

#include <memory>
#include <string>
#include <vector>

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
    explicit WebView(const Rect& frame = {});
    [[nodiscard]] std::string className() const override { return "WebView"; }
    void setDelegate(std::weak_ptr<WebViewDelegate> d) { delegate_ = std::move(d); }

    // Starts a load on the next turn of the loop: did-start, then did-finish (or did-fail for a
    // URL that is not http or https).
    void loadRequest(const std::string& url);
    // Shows the text of an HTML document (markup stripped).
    void loadHTMLString(const std::string& html, const std::string& baseURL = {});
    void stopLoading();
    void reload();
    [[nodiscard]] bool isLoading() const { return loading_; }
    [[nodiscard]] const std::string& currentURL() const { return url_; }
    [[nodiscard]] const std::vector<std::string>& requestedURLs() const { return requested_; }
    [[nodiscard]] const std::string& pageText() const { return text_; }
    bool scalesPageToFit = false;

    [[nodiscard]] static std::string textOfHTML(const std::string& html);
    void draw(GraphicsContext& context, const Rect& rect) override;
    void dumpAttributes(std::string& out) const override;

private:
    std::weak_ptr<WebViewDelegate> delegate_;
    std::string url_, text_;
    std::vector<std::string> requested_;
    bool loading_ = false;
    std::uint64_t loadSerial_ = 0;
};

} // namespace kit::ui
