/*
 * Runs the one toolbar shared by the screens: it switches between the two layouts, blocks input
 * during a refresh and passes user actions to the current delegate. The refresh state lives in the
 * tags of the search and play buttons; freshNetwork sets them and freshUI clears them, so a
 * refresh lasts until someone calls freshUI. A long keyword is shown shortened after editing while
 * the whole text is kept aside, so callers should read keyword() and not the field.
 */
#include "src/browse/SearchView.h"

#include "src/browse/SearchItemView.h"
#include "src/protocol/Tools.h"

#include "kit/base/Shared.h"
#include "kit/base/Text.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/services/Analytics.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"

namespace qelu {

using namespace kit::ui;

namespace {

// The x of the pieces that move between the two layouts (browsing pages, search page).
struct LayoutX {
    double textField;
    double textFiledBg;
    double backgroud;
    double searchButton;
};
// These must equal the frames the content is built with in SearchItemView.cpp. The search page's
// values are each 40 points further right, so the pieces keep their distances.
constexpr LayoutX kBrowseX{638, 625, 621, 904};
constexpr LayoutX kSearchPageX{678, 665, 661, 944};

// Only x changes: for the search page the field goes from 638 to 678 and stays at y 26, 258 wide.
void moveX(View& v, double x) {
    const Rect f = v.frame();
    v.setFrame({x, f.y(), f.width(), f.height()});
}

} // namespace

// The content can't be loaded here, because the loader needs a shared pointer to the toolbar and
// none exists during construction.
SearchView::SearchView() : View(kFrame) {
    setBackgroundColor(Color::clear());
}

SearchView::~SearchView() = default;

std::shared_ptr<SearchView> SearchView::sharedInstance() {
    auto toolbar = kit::shared<SearchView>();
    // Loads the content on first use. If loading fails the pointer stays null, and the next call
    // tries again.
    if (!toolbar->searchItemView_) toolbar->init();
    return toolbar;
}

void SearchView::init() {
    auto self = std::static_pointer_cast<SearchView>(sharedFromThis());
    searchItemView_ = std::dynamic_pointer_cast<SearchItemView>(InterfaceBuilder::loadFirst("SearchItemView", self));
    if (!searchItemView_) return;
    searchItemView_->setFrame(SearchItemView::kFrame);
    addSubview(searchItemView_);
}

// Reads the search button's tag, and answers false while there is no content.
bool SearchView::isRefreshing() const {
    return searchItemView_ && searchItemView_->searchButton()->tag() == kRefreshingTag;
}

// ---- Layouts

void SearchView::freshUI(int mode) {
    auto& item = *searchItemView_;
    // Whatever the mode, a running refresh is ended first: tags cleared, field enabled, spinner
    // and label hidden.
    item.playButton()->setTag(0);
    item.searchButton()->setTag(0);
    item.textField()->setEnabled(true);
    item.indicatorView()->stopAnimating();
    item.indicatorView()->setHidden(true);
    item.freshLabel()->setHidden(true);
    if (mode == kResetOnly) {
        item.freshButton()->setHidden(false);
        item.textField()->resignFirstResponder();
        return;
    }
    // An unknown mode stops here, with positions and layout visibility as they were.
    if (mode != kLayoutBrowse && mode != kLayoutSearchPage) return;
    const bool browse = mode == kLayoutBrowse;
    const LayoutX& x = browse ? kBrowseX : kSearchPageX;
    moveX(*item.textField(), x.textField);
    moveX(*item.textFiledBg(), x.textFiledBg);
    moveX(*item.backgroud(), x.backgroud);
    moveX(*item.searchButton(), x.searchButton);
    // Play, refresh and the bar's background belong to the browsing pages, title and back button
    // to the search page, so one flag drives both groups in opposite ways.
    item.playButton()->setHidden(!browse);
    item.freshButton()->setHidden(!browse);
    item.titleImageView()->setHidden(browse);
    item.backButton()->setHidden(browse);
    item.totalBackground()->setHidden(!browse);
}

// ---- Buttons

void SearchView::searchNow() {
    search("button");
}

void SearchView::search(const char* how) {
    if (isRefreshing()) return;
    auto& field = *searchItemView_->textField();
    // With nothing typed, the press opens the field for editing and no search starts.
    if (field.text().empty()) {
        field.becomeFirstResponder();
        return;
    }
    // Ending the edit may cut the field's text for display; the search takes the whole keyword.
    field.resignFirstResponder();
    if (auto d = delegate()) {
        d->goToSearchVC(keyword());
        // Sent once the delegate has taken the search, even if it only showed the no-network
        // toast; the event counts attempts, not opened pages.
        kit::Analytics::shared().event("search", how);
    }
}

void SearchView::playButtonPressed() {
    if (searchItemView_->playButton()->tag() == kRefreshingTag) return;
    if (auto d = delegate()) {
        kit::Analytics::shared().event("toolbarQuickPlay");
        d->quickPlay();
    }
}

void SearchView::freshNetwork() {
    auto& item = *searchItemView_;
    item.indicatorView()->setHidden(false);
    item.freshLabel()->setHidden(false);
    item.freshButton()->setHidden(true);
    item.playButton()->setTag(kRefreshingTag);
    item.searchButton()->setTag(kRefreshingTag);
    item.textField()->setEnabled(false);
    item.indicatorView()->startAnimating();
    kit::Analytics::shared().event("toolbarRefreshAction");
    // Posted last: an observer that finishes at once and calls freshUI finds the refresh state
    // set, and nothing here sets it again afterwards.
    kit::NotificationCenter::defaultCenter().post(kRefreshNotification);
}

void SearchView::goToback() {
    if (auto d = delegate()) d->goToback();
}

// ---- The field

std::string SearchView::displayText(const std::string& keyword) {
    // Lengths count UTF-16 units, so one emoji may count as two. A keyword of exactly kCutFrom
    // units is already cut.
    if (kit::text::utf16Length(keyword) < kCutFrom) return keyword;
    return std::string(kit::text::prefixUtf16(keyword, kCutLength)) + kCutSuffix;
}

std::string SearchView::keyword() const {
    const std::string& shown = searchItemView_->textField()->text();
    // The kept text is valid only while the field still shows the shortened form made from it;
    // once the user changes that, what is shown is the keyword.
    if (cutShown_ && shown == *cutShown_) return keyword_;
    return shown;
}

void SearchView::setKeyword(std::string text) {
    // The old pair is dropped first, or a new text that happened to equal the old shortened form
    // would bring back the old keyword.
    keyword_.clear();
    cutShown_.reset();
    searchItemView_->textField()->setText(std::move(text));
}

void SearchView::textFieldDidBeginEditing(TextField&) {
    if (auto d = delegate()) d->touchBegin();
}

void SearchView::textFieldDidEndEditing(TextField& field) {
    // Taken before the field is overwritten. Ending a second edit without changes gets the kept
    // whole text again, so a shortened text is never shortened once more.
    std::string whole = keyword();
    std::string shown = displayText(whole);
    if (shown != whole) {
        field.setText(shown);
        cutShown_ = std::move(shown);
        keyword_ = std::move(whole);
    } else {
        cutShown_.reset();
        keyword_.clear();
    }
    if (auto d = delegate()) d->touchEnd();
}

bool SearchView::textFieldShouldChangeCharacters(TextField& field, TextRange range, const std::string& replacement) {
    // This runs before the field changes, so the field still holds the old text. Once that
    // contains an emoji, neither the length limit nor the suggestions apply.
    const std::string& current = field.text();
    // Once the field holds an emoji, any text goes in as it is.
    if (Tools::stringContainsEmoji(current)) return true;
    // Builds the text as it would become: in "abcd", replacing 2 units at position 1 with "X"
    // gives "aXd".
    std::string next = kit::text::replaceUtf16Range(current, range.location, range.length, replacement);
    // A change that would pass the limit is refused whole (a paste is never cut).
    if (kit::text::utf16Length(next) > kMaxLength) return false;
    // The delegate gets the coming text, because reading the field now would give suggestions one
    // keystroke behind.
    if (auto d = delegate()) d->textChange(next);
    return true;
}

bool SearchView::textFieldShouldReturn(TextField&) {
    // Takes the same path as the search button; the word only tells the two apart in the event.
    search("keyboard");
    return true;
}

} // namespace qelu
