#pragma once
// The shared search toolbar as a browsing page brings it down and sends it away. A finger
// drag down the page (or a pull on its list) further than kPullDistance brings it down, one
// back up sends it away. Each page keeps what is its own: where its views stand with the
// toolbar down or away, the label the analytics record for a showing, and when the toolbar
// must stay away (a placeholder covering the page).

#include <functional>
#include <string>

namespace qelu {

class PageSearchToolbar {
public:
    static constexpr double kPullDistance = 67;

    // `placeViews(shown)` moves the toolbar and the page's views to the layout of `shown`;
    // `isRefused()` tells when the toolbar may not come down.
    PageSearchToolbar(std::string analyticsLabel, std::function<void(bool shown)> placeViews,
                      std::function<bool()> isRefused);

    // The toolbar down, its field emptied, and the showing recorded; nothing while refused.
    void show();
    // The toolbar down with its field emptied, without the rest of a showing.
    void add();
    void hide();
    // The toolbar out of whatever page holds it.
    static void remove();
    // Counted as away again, the views left where they stand (a page starting over).
    void forget() { shown_ = false; }

    // A finger on the page went down, and lifted: a long enough drag shows or hides.
    void touchBegan(double y) { touchBeginY_ = y; }
    void touchEnded(double y);
    // A pull on the page's list ended at content offset `y`.
    void pullEnded(double y);

    [[nodiscard]] bool isShown() const { return shown_; }

private:
    std::string analyticsLabel_;
    std::function<void(bool)> placeViews_;
    std::function<bool()> isRefused_;
    bool shown_ = false;
    double touchBeginY_ = 0;
};

} // namespace qelu
