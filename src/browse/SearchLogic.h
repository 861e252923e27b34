#pragma once
// What the search toolbar's actions do for the screen on top. Each screen that can be on top
// owns one: the root page controller for the four pages, and the search page for itself. The
// owner makes it the toolbar's delegate when it comes into view and clears it when it leaves.
//
// While the keyword is edited a transparent mask lies over the host (a tap on it ends the
// edit) and suggestions for the text typed last hang under the field. A search opens the
// search page modally, or, on the search page, starts over there. Quick play plays one of the
// user's song lists (network and a user needed).

#include "src/protocol/ProtocolTools.h"
#include "src/browse/SearchView.h"

#include "kit/ui/Color.h"
#include "kit/ui/TableView.h"

#include <memory>
#include <string>
#include <vector>

namespace kit::ui {
class View;
class ViewController;
} // namespace kit::ui

namespace qelu {

class SearchLogic : public SearchViewDelegate,
                    public kit::ui::TableViewDataSource,
                    public kit::ui::TableViewDelegate,
                    public ProtocolToolsDelegate,
                    public std::enable_shared_from_this<SearchLogic> {
public:
    static constexpr const char* kProtocol = "keywords";
    static constexpr int kLoginPromptTag = 1002;
    static constexpr int kMaxRows = 5;
    static constexpr double kRowHeight = 41;
    static inline const kit::ui::Rect kMaskFrame{0, 67, 1024, 748};
    static inline const kit::ui::Rect kTableFrame{622, 59, 274, 206};
    static inline const kit::ui::Rect kSearchPageTableFrame{661, 78, 274, 206};
    static constexpr const char* kCellIdentifier = "Cell";
    static inline const kit::ui::Color kKeywordColor{0.7921, 0.2745, 0.0078, 1.0};

    // initWithViewController: the host is held weakly.
    [[nodiscard]] static std::shared_ptr<SearchLogic> create(const std::shared_ptr<kit::ui::ViewController>& host);
    SearchLogic() = default;
    ~SearchLogic() override;
    SearchLogic(const SearchLogic&) = delete;
    SearchLogic& operator=(const SearchLogic&) = delete;

    // The toolbar's delegate becomes this logic / is cleared when it still is this logic.
    void setSearchViewDelegate();
    void removeSearchViewDelegate();

    // ---- The toolbar
    void touchBegin() override;
    void touchEnd() override;
    void textChange(const std::string& text) override;
    void goToSearchVC(const std::string& keyword) override;
    void goToback() override;
    void quickPlay() override;

    // 0 the mask shown over the host; 1 the suggestions stopped, mask and list removed; 2 the
    // list shown with what it holds; anything else: the suggestions stopped, the list removed.
    void initSearchView(int n);
    // Asks for the suggestions of a text (an earlier request still on its way is cancelled).
    void getData(const std::string& text);
    // A tap on the mask: the edit ends and the song-list popup closes.
    void handleSingleFingerEvent();
    // The prompt box (type 1) over the host, with the host answering it.
    void showAlert(const std::string& text, int tag);

    void protocolFinish(const kit::Dictionary& answer) override;
    void protocolError(const kit::Dictionary& error) override;

    int numberOfRows(kit::ui::TableView& table, int section) override;
    std::shared_ptr<kit::ui::TableViewCell> cellForRow(kit::ui::TableView& table,
                                                       const kit::ui::IndexPath& path) override;
    void didSelectRow(kit::ui::TableView& table, const kit::ui::IndexPath& path) override;

    [[nodiscard]] const std::shared_ptr<kit::ui::View>& maskView() const { return maskView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::TableView>& table() const { return table_; }
    // The keywords of the last usable suggestion answer.
    [[nodiscard]] const std::vector<std::string>& arrayList() const { return arrayList_; }
    [[nodiscard]] std::shared_ptr<kit::ui::ViewController> parentController() const {
        return parentController_.lock();
    }
    [[nodiscard]] const std::shared_ptr<ProtocolTools>& protocolTools() const { return protocolTools_; }
    // The mask is over the host (the keyword is being edited, or quick play's popup is open).
    [[nodiscard]] bool isMaskShown() const;

private:
    void initSearchViewUI(bool onSearchPage);
    [[nodiscard]] bool hostIsSearchPage() const;

    std::weak_ptr<kit::ui::ViewController> parentController_;
    std::shared_ptr<kit::ui::View> maskView_;
    std::shared_ptr<kit::ui::TableView> table_;
    std::shared_ptr<ProtocolTools> protocolTools_;
    std::vector<std::string> arrayList_;
    // The text of the newest suggestion request: only its answer fills the list.
    std::string asked_;
};

} // namespace qelu
