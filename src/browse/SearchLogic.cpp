/*
 * Carries out the toolbar's actions for one host screen: suggestions while typing, opening or
 * restarting a search, going back and quick play. The toolbar calls in as its delegate;
 * touchBegin, touchEnd and the answers to keyword requests all go through initSearchView, which
 * puts the mask and the suggestion list over the host or takes them away. Requests run through the
 * logic's own ProtocolTools, and an answer is matched against the text asked for last before it
 * reaches the list. The mask serves both editing and quick play's popup, so its visible state also
 * decides whether typing asks for suggestions.
 */
#include "src/browse/SearchLogic.h"

#include "src/app/MVRootViewController.h"
#include "src/browse/SearchItemView.h"
#include "src/browse/SearchViewController.h"
#include "src/model/SongList.h"
#include "src/protocol/Tools.h"
#include "src/songlists/SongListManager.h"

#include "kit/base/Strings.h"
#include "kit/services/Analytics.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextField.h"
#include "kit/ui/ViewController.h"

#include <algorithm>

namespace qelu {

using namespace kit::ui;
using kit::Value;

// Making the object and setting it up are two steps because weak_from_this gives an empty pointer
// until a shared_ptr owns the object. Always use this instead of the constructor: a logic made
// without it has no mask, table or request object.
std::shared_ptr<SearchLogic> SearchLogic::create(const std::shared_ptr<ViewController>& host) {
    auto logic = std::make_shared<SearchLogic>();
    logic->parentController_ = host;
    logic->initSearchViewUI(std::dynamic_pointer_cast<SearchViewController>(host) != nullptr);
    return logic;
}

// The null checks cover a logic that was constructed but never set up by create. The delegate goes
// before the cancel, so that cancelling has no one here to call back.
SearchLogic::~SearchLogic() {
    if (protocolTools_) {
        protocolTools_->setDelegate({});
        protocolTools_->cancelAllProtocolRequest();
    }
    // The host's view may still hold both views; left there, an invisible mask would stay over the
    // screen.
    if (maskView_) maskView_->removeFromSuperview();
    if (table_) table_->removeFromSuperview();
}

void SearchLogic::initSearchViewUI(bool onSearchPage) {
    // The mask starts at y 67, exactly the height of the bar, and so leaves the keyword field and
    // the buttons free.
    maskView_ = std::make_shared<View>(kMaskFrame);
    maskView_->setBackgroundColor(Color::clear());
    auto tap = std::make_shared<TapGestureRecognizer>();
    // The logic owns the mask, and the mask its tap recognizer; a strong pointer in the tap's
    // action would keep the logic alive for good.
    std::weak_ptr<SearchLogic> weak = weak_from_this();
    tap->addTarget(weak, "handleSingleFingerEvent", [weak](GestureRecognizer&) {
        if (auto logic = weak.lock()) logic->handleSingleFingerEvent();
    });
    maskView_->addGestureRecognizer(tap);

    table_ = std::make_shared<TableView>(onSearchPage ? kSearchPageTableFrame : kTableFrame);
    table_->setDataSource(weak);
    table_->setTableDelegate(weak);
    auto background = std::make_shared<ImageView>(Rect({0, 0}, table_->frame().size));
    background->setImage(Image::named("search_pop_bg_normal"));
    table_->setBackgroundView(background);
    table_->separatorStyle = TableViewSeparatorStyle::None;
    // Five rows of 41 points make 205, which fits the table's height of 206, so kMaxRows,
    // kRowHeight and the two table frames have to change together.
    table_->rowHeight = kRowHeight;
    table_->setBackgroundColor(Color::clear());

    arrayList_.clear();
    protocolTools_ = std::make_shared<ProtocolTools>();
    protocolTools_->setDelegate(weak);
}

bool SearchLogic::hostIsSearchPage() const {
    return std::dynamic_pointer_cast<SearchViewController>(parentController_.lock()) != nullptr;
}

// The toolbar is shared, so the last logic to call this receives its actions.
void SearchLogic::setSearchViewDelegate() {
    SearchView::sharedInstance()->setDelegate(weak_from_this());
}

void SearchLogic::removeSearchViewDelegate() {
    // The screen coming into view may already have made its own logic the delegate.
    auto toolbar = SearchView::sharedInstance();
    if (toolbar->delegate().get() == this) toolbar->setDelegate({});
}

// Both tests are needed: a tap on the mask and a second press of quick play only hide it, while
// the end of an edit takes it out of the host.
bool SearchLogic::isMaskShown() const {
    return maskView_->superview() && !maskView_->isHidden();
}

// ---- Mask and suggestion list

void SearchLogic::initSearchView(int n) {
    auto host = parentController_.lock();
    switch (n) {
    case 0:
        if (host) host->view()->addSubview(maskView_);
        // An earlier tap may have left the mask hidden, and adding it to the host does not by
        // itself show it.
        maskView_->setHidden(false);
        break;
    case 1:
        // Without the cancel, an answer arriving after the edit would put the list back on the
        // screen.
        protocolTools_->cancelProtocolRequest(kProtocol);
        maskView_->removeFromSuperview();
        table_->removeFromSuperview();
        break;
    case 2:
        if (host) host->view()->addSubview(table_);
        // The same table serves every answer, so it has to read the new keywords each time it is
        // shown.
        table_->reloadData();
        break;
    default:
        // Used when an answer brings no keywords or fails: the mask stays, because the edit is
        // still going on.
        protocolTools_->cancelProtocolRequest(kProtocol);
        table_->removeFromSuperview();
        break;
    }
}

// Hiding the mask here matters when the popup is open and nothing is being edited, since no
// touchEnd follows then. During an edit, giving up the field leads to touchEnd, which removes mask
// and list.
void SearchLogic::handleSingleFingerEvent() {
    maskView_->setHidden(true);
    SearchView::sharedInstance()->searchItemView()->textField()->resignFirstResponder();
    SongListManager::sharedInstance()->dismissSongListView();
}

// ---- Editing and suggestions

void SearchLogic::touchBegin() {
    initSearchView(0);
}

void SearchLogic::touchEnd() {
    initSearchView(1);
}

void SearchLogic::textChange(const std::string& text) {
    // A change of text that arrives with the mask hidden asks for nothing.
    if (isMaskShown()) getData(text);
}

void SearchLogic::getData(const std::string& text) {
    // Only the newest text's answer may fill the list: a slow answer for an older text is
    // dropped on its way.
    protocolTools_->cancelProtocolRequest(kProtocol);
    // Second guard besides the cancel: after "ab" and then "abc" this holds "abc", and
    // protocolFinish drops an answer that still carries "ab".
    asked_ = text;
    const kit::Dictionary params =
        kit::Params{{"type", Value("get_keywords")}, {"app_type", Value("ipad")}, {"keyword", Value(text)}}
            .dictionary();
    // Travels beside the request parameters; protocolFinish reads the same two keys in the answer
    // to tell which request it belongs to.
    const kit::Dictionary info = kit::Params{{"protocol", Value(kProtocol)}, {"keyword", Value(text)}}.dictionary();
    protocolTools_->requestProtocolSignWithParams(params, info);
}

void SearchLogic::protocolFinish(const kit::Dictionary& answer) {
    if (kit::stringAt(answer, "protocol") != kProtocol) return;
    if (kit::stringAt(answer, "keyword") != asked_) return;
    const Value* result = kit::find(answer, "result");
    const Value* data = result ? result->find("data") : nullptr;
    std::vector<std::string> keywords;
    if (data && data->isArray())
        for (const Value& entry : *data->array()) {
            // Only entries that are dictionaries with a text "keyword" make rows.
            const Value* keyword = entry.isDictionary() ? entry.find("keyword") : nullptr;
            if (keyword && keyword->string()) keywords.push_back(*keyword->string());
        }
    // The list goes away, but arrayList_ keeps the previous keywords.
    if (keywords.empty()) {
        initSearchView(3);
        return;
    }
    // Must be stored before the list is shown, because reloading asks numberOfRows and cellForRow
    // for the new content.
    arrayList_ = std::move(keywords);
    initSearchView(2);
}

void SearchLogic::protocolError(const kit::Dictionary& error) {
    if (kit::stringAt(error, "protocol") == kProtocol) initSearchView(3);
}

// Seven keywords give five rows, three give three; the surplus stays in arrayList_ unseen.
int SearchLogic::numberOfRows(TableView&, int) {
    return std::min(int(arrayList_.size()), kMaxRows);
}

std::shared_ptr<TableViewCell> SearchLogic::cellForRow(TableView& table, const IndexPath& path) {
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell) cell = std::make_shared<TableViewCell>(CellStyle::Default, kCellIdentifier);
    // A reused cell still has its former content, so look and text are set again on every call.
    cell->selectionStyle = CellSelectionStyle::None;
    cell->setBackgroundColor(Color::clear());
    auto label = cell->textLabel();
    label->setText(std::size_t(path.row) < arrayList_.size() ? arrayList_[std::size_t(path.row)] : std::string());
    label->setTextColor(kKeywordColor);
    label->setBackgroundColor(Color::clear());
    return cell;
}

void SearchLogic::didSelectRow(TableView&, const IndexPath& path) {
    if (path.row < 0 || std::size_t(path.row) >= arrayList_.size()) return;
    auto toolbar = SearchView::sharedInstance();
    // Set before the edit ends, so that textFieldDidEndEditing works on the chosen keyword and
    // shortens it for display if it is long. The toolbar's keyword() then still gives the whole
    // text. This path does not pass through SearchView::search, so it sends no "search" event.
    toolbar->setKeyword(arrayList_[std::size_t(path.row)]);
    toolbar->searchItemView()->textField()->resignFirstResponder();
    goToSearchVC(toolbar->keyword());
}

// ---- Searching

void SearchLogic::goToSearchVC(const std::string& keyword) {
    initSearchView(1);
    auto host = parentController_.lock();
    if (!host) return;
    if (auto page = std::dynamic_pointer_cast<SearchViewController>(host)) {
        (void)keyword; // the page reads the toolbar's keyword itself
        page->freshData();
        return;
    }
    protocolTools_->cancelProtocolRequest(kProtocol);
    // Tested only before a new page is opened; a search page already on screen has started over
    // above without this test.
    if (!Tools::isNetworkAvailable()) {
        Tools::showToastInWindow(kit::localizedString("nonetwork"));
        return;
    }
    table_->removeFromSuperview();
    host->presentViewController(std::make_shared<SearchViewController>(), true);
}

void SearchLogic::goToback() {
    auto page = std::dynamic_pointer_cast<SearchViewController>(parentController_.lock());
    if (!page) return;
    // The page's type selects the event and the flag reported with it; both are read before the
    // page is dismissed.
    if (page->type() != SearchViewController::kTypeResults)
        kit::Analytics::shared().event("recommendVideoIsPlayedWhenNoSearchResult", page->noResultPlay() ? "yes" : "no");
    else
        kit::Analytics::shared().event("searchVideoIsPlayed", page->isPlay() ? "yes" : "no");
    page->dismissViewController(true);
}

// ---- Quick play

void SearchLogic::showAlert(const std::string& text, int tag) {
    // The box takes the host as its concrete class, hence one cast for each kind of screen. With
    // another host, or none, no prompt appears.
    auto host = parentController_.lock();
    if (auto root = std::dynamic_pointer_cast<MVRootViewController>(host))
        MyAlertView::fromInterface()->initUIWithMsg(text, root, tag, MyAlertTypeConfirm);
    else if (auto page = std::dynamic_pointer_cast<SearchViewController>(host))
        MyAlertView::fromInterface()->initUIWithMsg(text, page, tag, MyAlertTypeConfirm);
}

// The checks run in order: no network gives a toast, no user gives the login prompt, and only then
// are the song lists looked at.
void SearchLogic::quickPlay() {
    if (!Tools::isNetworkAvailable()) {
        Tools::showToastInWindow(kit::localizedString("nonetwork"));
        return;
    }
    if (!Tools::isLogined()) {
        showAlert(kit::localizedString("play_login_tip"), kLoginPromptTag);
        return;
    }
    auto host = parentController_.lock();
    if (!host) return;
    auto store = SongListManager::sharedInstance();
    if (store->isSongListViewShown()) {
        // A second press closes the popup.
        maskView_->setHidden(true);
        store->dismissSongListView();
        return;
    }
    const auto& lists = store->songlists();
    // The second test guards against a null entry, as the next line reads the list's num.
    const bool onlyList = lists.size() == 1 && lists.front();
    // One list with num 0 gets no mask. One list with num 12 has the mask added and then hidden.
    // No list, or several, leaves it visible for the popup.
    if (!(onlyList && lists.front()->num == 0)) {
        host->view()->addSubview(maskView_);
        maskView_->setHidden(false);
        store->setMaskView(maskView_);
        // One list with tracks plays at once: no popup to guard.
        if (onlyList) maskView_->setHidden(true);
    }
    store->quickPlay(host);
}

} // namespace qelu
