#pragma once
// The app's one search toolbar, 1024 x 67, living above the top edge of the screen. The
// browsing pages add it to their view when they appear and slide it down when the user pulls
// their list; the search page shows it in its own layout with a back button. What the user
// does goes to the delegate, the SearchLogic of the screen on top.
//
// The field takes at most 20 characters (UTF-16 units), unless it already holds an emoji.
// When editing ends a text of 21 or more shows as its first 18 characters and "..": that cut
// is for display only, `keyword()` keeps the whole text and every search is sent with it.

#include "kit/ui/TextField.h"
#include "kit/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace qelu {

class SearchItemView;

class SearchViewDelegate {
public:
    virtual ~SearchViewDelegate() = default;
    virtual void touchBegin() {}
    virtual void touchEnd() {}
    // An accepted change of the field: the text as it will be.
    virtual void textChange(const std::string& /*text*/) {}
    virtual void goToSearchVC(const std::string& /*keyword*/) {}
    virtual void goToback() {}
    virtual void quickPlay() {}
};

class SearchView : public kit::ui::View, public kit::ui::TextFieldDelegate {
public:
    static inline const kit::ui::Rect kFrame{0, -47, 1024, 67};
    static constexpr double kShownY = 20;
    static constexpr double kHiddenY = -47;
    static constexpr std::size_t kMaxLength = 20;  // UTF-16 units
    static constexpr std::size_t kCutFrom = 21;    // a longer text shows cut when editing ends
    static constexpr std::size_t kCutLength = 18;
    static constexpr const char* kCutSuffix = "..";
    static constexpr int kRefreshingTag = -1;
    static constexpr const char* kRefreshNotification = "postfreshNotifcation";

    // freshUI modes.
    static constexpr int kLayoutBrowse = 0;
    static constexpr int kLayoutSearchPage = 1;
    static constexpr int kResetOnly = 2;

    SearchView();
    ~SearchView() override;
    [[nodiscard]] std::string className() const override { return "SearchView"; }

    // The one toolbar, made (and its content loaded) on first use.
    [[nodiscard]] static std::shared_ptr<SearchView> sharedInstance();

    // Ends any refresh state (buttons act again, field enabled, spinner and label hidden),
    // then: 0 the browsing layout, 1 the search page's, 2 the refresh button back and the
    // keyboard closed, any other mode nothing more.
    void freshUI(int mode);

    // ---- The buttons
    void searchNow();
    void playButtonPressed();
    void freshNetwork();
    void goToback();

    // ---- The field
    // The whole keyword the field stands for (its text, or the uncut text behind a cut).
    [[nodiscard]] std::string keyword() const;
    // Puts a whole keyword into the field (no delegate calls).
    void setKeyword(std::string text);
    // Empties the field (the pages do so before they show the toolbar).
    void clearText() { setKeyword({}); }
    // What the field shows for a keyword once editing has ended.
    [[nodiscard]] static std::string displayText(const std::string& keyword);

    bool textFieldShouldBeginEditing(kit::ui::TextField&) override { return true; }
    void textFieldDidBeginEditing(kit::ui::TextField&) override;
    bool textFieldShouldEndEditing(kit::ui::TextField&) override { return true; }
    void textFieldDidEndEditing(kit::ui::TextField& field) override;
    bool textFieldShouldChangeCharacters(kit::ui::TextField& field, kit::ui::TextRange range,
                                         const std::string& replacement) override;
    bool textFieldShouldReturn(kit::ui::TextField&) override;

    [[nodiscard]] std::shared_ptr<SearchViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SearchViewDelegate> delegate) { delegate_ = std::move(delegate); }
    [[nodiscard]] const std::shared_ptr<SearchItemView>& searchItemView() const { return searchItemView_; }
    [[nodiscard]] bool isRefreshing() const;

private:
    void init();
    void search(const char* how);

    std::shared_ptr<SearchItemView> searchItemView_;
    std::weak_ptr<SearchViewDelegate> delegate_;
    // The whole text behind a field that shows it cut (`cutShown_`), kept until the field's
    // text becomes something else.
    std::string keyword_;
    std::optional<std::string> cutShown_;
};

} // namespace qelu
