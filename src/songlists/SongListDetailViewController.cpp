/*
 * Shows the tracks of one song list, and lets its owner share it and delete tracks. An own list
 * appears from the cached first page, then the server's first page replaces it; scrolling past the
 * end appends further pages. A single swipe delete goes through SongListManager and takes the row
 * away at once, while a delete from edit mode goes through ProtocolTools and changes the list only
 * after the server agrees. Both keep songs_, the list's count and the cached page in step. Replies
 * come to whichever page is the shared manager's delegate, so this page claims that role whenever
 * it appears.
 */
#include "src/songlists/SongListDetailViewController.h"

#include "src/app/AppDelegate.h"
#include "src/app/MVRootViewController.h"
#include "src/browse/LastTipView.h"
#include "src/player/PlayerEntrySequence.h"
#include "src/player/VideoSource.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/TextHUD.h"
#include "src/protocol/Tools.h"
#include "src/songlists/SongDetailCell.h"
#include "src/widgets/ControlsUtil.h"

#include "kit/base/Log.h"
#include "kit/base/Strings.h"
#include "kit/storage/Archive.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHUD.h"

#include <algorithm>
#include <cstdio>

namespace qelu {

using namespace kit::ui;

namespace {

constexpr const char* kArea = "SongListDetail";

// The interface: a header with the list's name, count, play-all and edit buttons; the tracks;
// the sharing switch along the bottom.
const Rect kPageFrame{0, 0, 1024, 768};
const Rect kTopPanelFrame{0, 0, 1024, 130};
const Rect kBackFrame{20, 43, 64, 44};
const Rect kNameFrame{104, 30, 560, 36};
constexpr double kNameGap = 12;
constexpr double kNameMinimumFontSize = 16;
const Rect kCountFrame{104, 74, 300, 24};
const Rect kPlayAllFrame{700, 45, 200, 48};
const Rect kEditFrame{925, 49, 69, 35};
// The table fills the gap between the panels exactly: 130 + 558 = 688, the top of the bottom
// panel. Moving one of the three means adjusting the others.
const Rect kTableFrame{0, 130, 1024, 558};
const Rect kBottomPanelFrame{0, 688, 1024, 80};
const Rect kShareLabelFrame{40, 26, 120, 28};
const Rect kShareYesButtonFrame{170, 28, 24, 24};
const Rect kShareYesLabelFrame{200, 26, 40, 28};
const Rect kShareNoButtonFrame{260, 28, 24, 24};
const Rect kShareNoLabelFrame{290, 26, 40, 28};
const Rect kNoSongFrame{0, 0, 1024, 320};
const Rect kNoSongPictureFrame{412, 20, 200, 190};
const Rect kGoFrame{393.5, 240, 237, 51};
// Edit mode.
const Rect kFinishFrame{925, 49, 69, 35};
// Reaches from 682 to the page's end at 768, so in edit mode this bar covers the sharing panel,
// which starts at 688.
const Rect kEditBottomFrame{0, 682, 1024, 86};
const Rect kSelectAllFrame{290, 15, 215, 56};
const Rect kDeleteFrame{520, 15, 215, 56};
const Point kNoSongOrigin{0, 208};

const Color kPageColor = Color::rgb255(30, 22, 19);
const Color kPanelColor = Color::rgb255(43, 32, 28);
const Color kTitleColor = Color::rgb255(243, 223, 204);
const Color kTextColor = Color::rgb255(194, 172, 151);
const Color kEditTitleColor = Color::rgb255(243, 223, 204);

// Each round replaces the first "%@" still in the text with the next value. Values beyond the last
// marker are dropped, and markers beyond the last value stay as they are.
std::string fill(std::string format, std::initializer_list<std::string> values) {
    for (const std::string& v : values) {
        auto at = format.find("%@");
        if (at == std::string::npos) break;
        format.replace(at, 2, v);
    }
    return format;
}

std::string countText(int num) {
    std::string text = SongListDetailViewController::kCountFormat;
    // The format has to contain "%d": without it find gives npos and replace throws.
    text.replace(text.find("%d"), 2, std::to_string(num));
    return text;
}

std::shared_ptr<Label> makeLabel(const Rect& frame, double size, const Color& color) {
    auto label = std::make_shared<Label>(frame);
    label->setFont(Tools::fontWithHeitiMediumSize(size));
    label->setTextColor(color);
    label->setBackgroundColor(Color::clear());
    return label;
}

// Both pictures come from one base name: "btn_back" loads "btn_back_normal" and, for the
// highlighted state, "btn_back_pressed".
std::shared_ptr<Button> pictureButton(const Rect& frame, const std::string& base) {
    auto b = Button::buttonWithType(ButtonType::Custom);
    b->setFrame(frame);
    b->setBackgroundImage(Image::named(base + "_normal"));
    b->setBackgroundImage(Image::named(base + "_pressed"), ControlStateHighlighted);
    return b;
}

std::shared_ptr<Button> editBarButton(const Rect& frame, const std::string& title, double size,
                                      const std::string& normalKey, const Color& normal) {
    return ControlsUtil::buttonWithFrameTitle(
        frame, title, Tools::fontWithHeitiMediumSize(size), kEditTitleColor,
        ControlsUtil::imageFromColor(normal, normalKey),
        ControlsUtil::imageFromColor(Color::rgb255(110, 65, 4), std::string("BrownRed110")), {}, nullptr);
}

// The error code a reply carries under "result"."error"."code"; none when it carries none.
std::optional<int> replyErrorCode(const kit::Dictionary& reply) {
    // Each level may be missing. The callers treat no code and code 0 alike as success, so a reply
    // without an error block passes.
    const kit::Value* result = kit::find(reply, "result");
    const kit::Value* error = result ? result->find("error") : nullptr;
    const kit::Value* code = error ? error->find("code") : nullptr;
    if (!code) return std::nullopt;
    return code->intValue();
}

// Calls a page method on touch-up-inside. The page owns its buttons, so a strong pointer in the
// handler would make a cycle and the page would never be freed; the weak one also turns a late
// touch into a no-op.
template <class Method>
void wire(Button& button, const std::weak_ptr<SongListDetailViewController>& page, Method method) {
    button.addTarget(
        page, "",
        [page, method](Control&, const Touch*) {
            if (auto p = page.lock()) ((*p).*method)();
        },
        ControlEventTouchUpInside);
}

} // namespace

struct SongListDetailViewControllerOutlets {
    static InterfaceObjects build(const std::shared_ptr<SongListDetailViewController>& owner) {
        std::weak_ptr<SongListDetailViewController> page = owner;
        using Page = SongListDetailViewController;
        auto view = std::make_shared<View>(kPageFrame);
        view->setBackgroundColor(kPageColor);

        auto top = std::make_shared<View>(kTopPanelFrame);
        top->setBackgroundColor(kPanelColor);
        auto back = pictureButton(kBackFrame, "btn_back");
        auto name = makeLabel(kNameFrame, 26, kTitleColor);
        auto count = makeLabel(kCountFrame, 18, kTextColor);
        auto playAll = pictureButton(kPlayAllFrame, "songlist_btn_playall");
        auto edit = pictureButton(kEditFrame, "songlist_btn_edit");
        for (const auto& v : std::initializer_list<std::shared_ptr<View>>{name, count, playAll, edit})
            top->addSubview(v);

        auto table = std::make_shared<TableView>(kTableFrame);
        table->setBackgroundColor(Color::clear());
        table->separatorStyle = TableViewSeparatorStyle::None;

        auto bottom = std::make_shared<View>(kBottomPanelFrame);
        bottom->setBackgroundColor(kPanelColor);
        auto shareLabel = makeLabel(kShareLabelFrame, 20, kTitleColor);
        shareLabel->setText("分享歌单：");
        auto yesButton = Button::buttonWithType(ButtonType::Custom);
        yesButton->setFrame(kShareYesButtonFrame);
        auto yesLabel = makeLabel(kShareYesLabelFrame, 20, kTextColor);
        yesLabel->setText("是");
        auto noButton = Button::buttonWithType(ButtonType::Custom);
        noButton->setFrame(kShareNoButtonFrame);
        auto noLabel = makeLabel(kShareNoLabelFrame, 20, kTextColor);
        noLabel->setText("否");
        for (const auto& v :
             std::initializer_list<std::shared_ptr<View>>{shareLabel, yesButton, yesLabel, noButton, noLabel})
            bottom->addSubview(v);

        // Built here but not added to the page. The owner holds it until showNoSongView puts it on
        // screen.
        auto noSong = std::make_shared<View>(kNoSongFrame);
        noSong->setBackgroundColor(Color::clear());
        auto picture = std::make_shared<ImageView>(kNoSongPictureFrame);
        picture->setImage(Image::named("no-content.png"));
        noSong->addSubview(picture);
        auto go = pictureButton(kGoFrame, "songlist_btn_go");
        noSong->addSubview(go);

        // The panels sit in a container of their own: the loading overlay lives there, so
        // taking it away leaves the page's toasts alone.
        auto container = std::make_shared<View>(kPageFrame);
        container->setBackgroundColor(Color::clear());
        // The table goes in first so that the panels lie above it.
        container->addSubview(table);
        container->addSubview(top);
        container->addSubview(bottom);
        view->addSubview(container);
        // The way back stays on the page itself: the no-track view hides the top panel.
        view->addSubview(back);

        // The registration below casts its owner, which gives null for another type; the view is
        // then returned without outlets or handlers.
        if (owner) {
            owner->containerView_ = container;
            owner->topPanel_ = top;
            owner->bottomPanel_ = bottom;
            owner->tableView_ = table;
            owner->songlistNameLabel_ = name;
            owner->countLabel_ = count;
            owner->shareLabel_ = shareLabel;
            owner->shareYesLabel_ = yesLabel;
            owner->shareNoLabel_ = noLabel;
            owner->shareYesButton_ = yesButton;
            owner->shareNoButton_ = noButton;
            owner->editButton_ = edit;
            owner->playAllButton_ = playAll;
            owner->backButton_ = back;
            owner->noSongView_ = noSong;
            wire(*back, page, &Page::back);
            wire(*playAll, page, &Page::playButtonPressed);
            wire(*edit, page, &Page::editButtonPressed);
            wire(*yesButton, page, &Page::shareYesButtonPressed);
            wire(*noButton, page, &Page::shareNoButtonPressed);
            wire(*go, page, &Page::goButtonPressed);
        }
        return {{view}};
    }
};

namespace {
// The name must match the one the constructor passes to ViewController, since that is how the
// page's interface is found.
const InterfaceRegistration
    kInterface("SongListDetailViewController", [](const std::shared_ptr<Responder>& owner) {
        return SongListDetailViewControllerOutlets::build(
            std::dynamic_pointer_cast<SongListDetailViewController>(owner));
    });
} // namespace

SongListDetailViewController::SongListDetailViewController()
    : ViewController("SongListDetailViewController") {}

SongListDetailViewController::~SongListDetailViewController() {
    if (protocolTools_) protocolTools_->setDelegate({});
}

std::shared_ptr<SongListDetailViewController> SongListDetailViewController::self() {
    return std::static_pointer_cast<SongListDetailViewController>(sharedFromThis());
}

// ---- Life cycle

void SongListDetailViewController::viewDidLoad() {
    // Assumed to be the user's own until updateUI compares the owner. Nothing else in this code
    // clears the flag, so updateUI has to run before anything here that reads it.
    isMySongList_ = true;
    protocolTools_ = ProtocolTools::sharedProtocolTools();
    protocolTools_->setDelegate(self());
    tableView_->setDataSource(self());
    tableView_->setTableDelegate(self());
    tableView_->rowHeight = kRowHeight;
    if (!songlist_) return;
    updateUI();
    // Only an own list is read from the cache, so the page can show tracks before the server
    // answers. Another user's list passes no page, and loadData then just refreshes the count line
    // and the table.
    loadData(isMySongList_ ? cachedPage() : std::nullopt);
    // Tested after loadData because the cached page may have set the count. With a count above 0
    // the fetch runs without an overlay.
    if (songlist_->num == 0) showLoadingView(kLoadingText);
    SongListManager::sharedInstance()->setDelegate(self());
    requestPage(0);
}

void SongListDetailViewController::viewWillAppear(bool) {
    // The manager is shared and has one delegate, which another page may have become while this
    // one was covered.
    SongListManager::sharedInstance()->setDelegate(self());
}

void SongListDetailViewController::viewDidUnload() {
    songs_.clear();
}

void SongListDetailViewController::requestPage(int start) {
    // `start` is the index of the first track wanted, so 0 asks for the first page and
    // songs_.size() for the next. A list without an id can't be asked for.
    if (!songlist_ || !songlist_->songlistId) return;
    SongListManager::sharedInstance()->doGetSongsOfSongList(*songlist_->songlistId, songlist_->owner, start,
                                                            kPageSize);
}

// ---- Display

void SongListDetailViewController::updateUI() {
    if (!songlist_ || !isViewLoaded()) return;
    const bool shared = songlist_->isShare;
    shareYesButton_->setImage(Image::named(shared ? "checkbox_selected" : "checkbox_normal"));
    shareNoButton_->setImage(Image::named(shared ? "checkbox_normal" : "checkbox_selected"));
    updateCountLine();
    songlistNameLabel_->setText(songlist_->name.value_or(""));
    auto me = StorageTools::stringForKey("userid");
    // With no stored user id the list counts as someone else's, which leaves it playable but not
    // editable. The flag is only lowered here, never raised again.
    if (!me || songlist_->owner != me) {
        isMySongList_ = false;
        songlistNameLabel_->setText(
            fill(kOtherNameFormat,
                 {replaceHtmlChar(songlist_->ownerNick.value_or("")), songlist_->name.value_or("")}));
        for (const auto& v : std::initializer_list<std::shared_ptr<View>>{
                 bottomPanel_, editButton_, shareLabel_, shareYesButton_, shareNoButton_, shareYesLabel_,
                 shareNoLabel_})
            v->setHidden(true);
        // The button is 200 wide, so it moves from x 700 to (1024 - 200) / 2 = 412. It is worked
        // out from the width, not from the old x, so a repeated updateUI gives the same place.
        Rect play = playAllButton_->frame();
        play.origin.x = (1024 - play.width()) / 2;
        playAllButton_->setFrame(play);
        // The centred button stands where a long "owner's list" title would run: the title
        // ends before it and shrinks (then cuts its tail) to fit.
        Rect name = songlistNameLabel_->frame();
        // With the button at 412 the title gets 412 - 12 - 104 = 296 points instead of 560. The
        // max keeps the width from going negative if the frames change.
        name.size.width = std::max(0.0, play.x() - kNameGap - name.x());
        songlistNameLabel_->setFrame(name);
        songlistNameLabel_->adjustsFontSizeToFitWidth = true;
        songlistNameLabel_->minimumFontSize = kNameMinimumFontSize;
        // Taken from the constant rather than the current frame, so the extra height over the
        // hidden sharing panel is added once however often this runs.
        Rect table = kTableFrame;
        table.size.height += kOtherListExtraHeight;
        tableView_->setFrame(table);
    }
}

void SongListDetailViewController::updateCountLine() {
    countLabel_->setText(countText(songlist_ ? songlist_->num : 0));
}

// Decodes in one pass from left to right and never looks at its own output again, so "&amp;lt;"
// becomes "&lt;" and not "<". Entities missing from the table, and a lone "&", are copied
// unchanged. Matching is case-sensitive and needs the closing semicolon.
std::string SongListDetailViewController::replaceHtmlChar(const std::string& text) {
    if (text.find('&') == std::string::npos) return text;
    static const std::pair<const char*, const char*> kTable[] = {
        {"&amp;", "&"},    {"&lt;", "<"},    {"&gt;", ">"},    {"&quot;", "\""}, {"&#39;", "'"},
        {"&apos;", "'"},   {"&nbsp;", " "},  {"&copy;", "©"},  {"&reg;", "®"},   {"&hellip;", "…"},
        {"&middot;", "·"}, {"&mdash;", "—"}, {"&ndash;", "–"}, {"&ldquo;", "“"}, {"&rdquo;", "”"},
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&')
            for (const auto& [entity, value] : kTable)
                if (text.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
                    out += value;
                    i += std::char_traits<char>::length(entity);
                    replaced = true;
                    break;
                }
        if (!replaced) out += text[i++];
    }
    return out;
}

// Appends the page's tracks to songs_, so a caller with a fresh first page has to clear songs_
// beforehand. The count is the server's total, not the number loaded: 20 tracks may come with a
// "num" of 50. A missing or non-numeric "num" makes it 0.
void SongListDetailViewController::loadData(const std::optional<kit::Value>& page) {
    if (!songlist_) return;
    if (page) {
        const kit::Value* num = page->find("num");
        songlist_->num = num && num->isNumber() ? num->intValue() : 0;
        auto videos = Video::videosWithDictionary(page->find("data"));
        songs_.insert(songs_.end(), videos.begin(), videos.end());
    }
    updateCountLine();
    tableView_->reloadData();
}

void SongListDetailViewController::showNoSongView() {
    // Removing the view before adding it again puts it on top of whatever was added since. It goes
    // on the page itself, not into the container, and the back button stays usable because it
    // isn't part of the hidden top panel.
    if (noSongView_->superviewPtr()) noSongView_->removeFromSuperview();
    Rect frame = noSongView_->frame();
    frame.origin = kNoSongOrigin;
    noSongView_->setFrame(frame);
    view()->addSubview(noSongView_);
    topPanel_->setHidden(true);
    bottomPanel_->setHidden(true);
    editButton_->setHidden(true);
}

// ---- The cache

std::string SongListDetailViewController::cacheKey() const {
    return fill(kCacheKeyFormat, {songlist_ && songlist_->songlistId ? *songlist_->songlistId : ""});
}

// Returns a page only if "data" is an array of dictionaries and "num" a number; a missing,
// unreadable or misshapen entry gives none. Callers such as removeCacheWith rely on this and use
// both fields without testing them. An entry in the earlier form is rewritten to storage on the
// way, although the method is const.
std::optional<kit::Value> SongListDetailViewController::cachedPage() const {
    auto stored = StorageTools::valueForKey(cacheKey());
    if (!stored || !stored->data()) return std::nullopt;
    auto value = kit::unarchive(*stored->data());
    if (!value || !value->isDictionary()) return std::nullopt;
    // The earlier form kept the whole reply: its "data" and "num" are what counts.
    if (const kit::Value* result = value->find("result"); result && result->isDictionary()) {
        kit::Value page = kit::Dictionary{};
        if (const kit::Value* d = result->find("data")) page["data"] = *d;
        if (const kit::Value* n = result->find("num")) page["num"] = *n;
        storePage(page);
        value = page;
    }
    // Stored on this device, but written from server data: only the kinds a page has.
    const kit::Value* data = value->find("data");
    const kit::Value* num = value->find("num");
    if (!data || !data->isArray() || !num || !num->isNumber()) return std::nullopt;
    for (const kit::Value& item : *data->array())
        if (!item.isDictionary()) return std::nullopt;
    return value;
}

void SongListDetailViewController::storePage(const kit::Value& page) const {
    StorageTools::cacheValueWithKey(cacheKey(), kit::Value(kit::archive(page)));
}

// Takes deleted tracks out of the stored first page. The count drops for each id, found or not,
// because it covers the whole list while "data" holds just its first page: with 20 tracks stored
// of 50, deleting the 30th leaves 20 stored and a count of 49.
void SongListDetailViewController::removeCacheWith(const std::vector<std::string>& flvids) const {
    auto page = cachedPage();
    if (!page) return;
    kit::Array& data = *(*page)["data"].array();
    int num = (*page)["num"].intValue();
    for (const std::string& id : flvids) {
        auto it = std::find_if(data.begin(), data.end(), [&](const kit::Value& item) {
            const kit::Value* f = item.find("flvid");
            return f && f->stringWithObject() == id;
        });
        if (it != data.end()) data.erase(it);
        num = std::max(0, num - 1);
    }
    (*page)["num"] = num;
    storePage(*page);
}

// ---- Paging

void SongListDetailViewController::songsFetched(const kit::Dictionary& reply) {
    // A late page of another list is not this list's.
    if (!songlist_ || kit::stringAt(reply, "songlist_id") != songlist_->songlistId) return;
    removeLoadingView();
    const bool firstPage = kit::stringAt(reply, "isFirstPage") == "1";
    // A later page fits only if it starts where the loaded tracks end. With 40 tracks loaded a
    // page with start 40 is taken; if a track was deleted while it was under way, 39 are left and
    // the page is dropped, since appending it would skip a track.
    if (!firstPage) {
        const kit::Value* start = kit::find(reply, "start");
        if (!start || start->intValue() != int(songs_.size())) return;
    }
    const kit::Value* result = kit::find(reply, "result");
    if (!Tools::isDataAvailable(reply)) {
        const kit::Value* data = result && result->isDictionary() ? result->find("data") : nullptr;
        // Only a well-formed first page with no tracks proves that an own list is empty, and then
        // the cache is emptied too. Any other reply without usable data leaves the tracks on
        // screen and in the cache alone, and the no-track view appears only if there is nothing to
        // show.
        const bool emptyData = !data || data->isNull() || (data->isArray() && data->array()->empty());
        if (result && result->isDictionary() && emptyData && firstPage && isMySongList_) {
            storePage(kit::Dictionary{{"data", kit::Array{}}, {"num", 0}});
            songs_.clear();
            tableView_->reloadData();
            showNoSongView();
            return;
        }
        if (songs_.empty()) showNoSongView();
        return;
    }
    kit::Value page = kit::Dictionary{};
    page["data"] = *result->find("data");
    if (const kit::Value* num = result->find("num")) page["num"] = *num;
    // Just the first page is cached; later ones live in songs_ alone. For another user's list its
    // arrival is reported as a pick instead. In both cases songs_ is emptied, because loadData
    // appends and the cached tracks would otherwise appear twice.
    if (firstPage) {
        if (isMySongList_)
            storePage(page);
        else
            reportPick();
        songs_.clear();
        // The fresh tracks start unchosen.
        selectedCount_ = 0;
        isSelectedAll_ = false;
    }
    loadData(page);
}

void SongListDetailViewController::scrollViewDidScroll(ScrollView& scrollView) {
    if (!songlist_) return;
    // Asks for the next page once the visible bottom edge is more than kPullDistance below the
    // content. With content 2000 high and a table 558 high that means an offset above 1442 +
    // kPullDistance. No request starts while one is running or when all tracks are loaded.
    if (scrollView.contentOffset().y + scrollView.frame().height() >
            scrollView.contentSize().height + kPullDistance &&
        !SongListManager::sharedInstance()->isGettingData() && int(songs_.size()) < songlist_->num) {
        // Tested last because it shows a toast when offline, which should appear only when a page
        // was really wanted.
        if (Tools::isNetworkAvailableAndShowToast()) requestPage(int(songs_.size()));
    }
    // The tip marks the end of the list, so it is placed only when the loaded tracks match the
    // total, and again on later scrolls to follow the content.
    if (int(songs_.size()) == songlist_->num) placeLastTip();
}

void SongListDetailViewController::placeLastTip() {
    if (!lastTipView_) lastTipView_ = std::make_shared<LastTipView>();
    lastTipView_->setFrameWith(tableView_.get());
}

void SongListDetailViewController::reportPick() {
    auto params = kit::Params{{"type", kit::Value(kReportPick)}, {"app_type", kit::Value("ipad")}};
    auto user = StorageTools::valueForKey("userid");
    params.add("user_id", user);
    // The "protocol" entry names the request for the reply handlers. Those act only on
    // kDeleteSong, so the outcome of this report changes nothing on the page.
    protocolTools_->requestProtocolSignWithParams(params.dictionary(),
                                                  kit::Dictionary{{"protocol", kReportPick}});
}

// ---- Rows

int SongListDetailViewController::numberOfRows(TableView&, int) {
    return int(songs_.size());
}

std::shared_ptr<TableViewCell> SongListDetailViewController::cellForRow(TableView& table,
                                                                        const IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<SongDetailCell>(table.dequeueReusableCell(kReuseIdentifier));
    // Handlers are attached once, when a cell is made; adding them on reuse would make one touch
    // act several times. They capture no row but read the sender's tag, which setTag below renews
    // for each row shown.
    if (!cell) {
        cell = std::make_shared<SongDetailCell>(kReuseIdentifier);
        std::weak_ptr<SongListDetailViewController> page = self();
        cell->addTarget(page, [page](Control& sender, const Touch*) {
            if (auto p = page.lock()) p->playVideoAtIndex(sender.tag());
        });
        cell->addSelectedTarget(page, [page](Control& sender, const Touch*) {
            if (auto p = page.lock()) p->chooseTrack(sender.tag(), true);
        });
    }
    cell->setTag(ip.row);
    cell->setIsEdit(isEditing_);
    cell->setBGDrak(ip.row % 2 != 0);
    // The check mark is taken from the track and not from the cell, so a choice survives scrolling
    // out of sight and back.
    if (ip.row < int(songs_.size())) {
        cell->setCheckBoxSelected(songs_[std::size_t(ip.row)]->isSelected);
        cell->setWithVideo(*songs_[std::size_t(ip.row)]);
    }
    return cell;
}

bool SongListDetailViewController::canEditRow(TableView&, const IndexPath&) {
    // Swipe-to-delete is off in edit mode, where tracks are removed through the check boxes
    // instead.
    return isMySongList_ && !isEditing_;
}

// In edit mode a tap anywhere on the row chooses the track. It didn't pass through the check box,
// so chooseTrack is told to update the box as well.
void SongListDetailViewController::didSelectRow(TableView& table, const IndexPath& ip) {
    table.deselectRow(ip, false);
    if (isEditing_)
        chooseTrack(ip.row, false);
    else
        playVideoAtIndex(ip.row);
}

// ---- Playing

void SongListDetailViewController::playVideoAtIndex(int index) {
    // The thumbnail's play button still works as a button in edit mode, so the mode is tested here
    // and not only in didSelectRow.
    if (!songlist_ || isEditing_) return;
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    // Comes before the range test so that play-all on an empty list explains itself; index 0 would
    // otherwise just be out of range and nothing would happen.
    if (songlist_->num == 0) {
        toast(kit::localizedString("no_song"));
        return;
    }
    if (index < 0 || index >= int(songs_.size())) return;
    PlayerEntrySequence::Entry entry;
    entry.source = VideoSourceSongList;
    // The total may exceed the number of videos handed over, since only the loaded pages are in
    // songs_.
    entry.totalcount = songlist_->num;
    entry.videos = songs_;
    entry.songlist = songlist_;
    entry.index = index;
    PlayerEntrySequence::perform(entry, self());
}

void SongListDetailViewController::playButtonPressed() {
    playVideoAtIndex(0);
}

// ---- Sharing

void SongListDetailViewController::shareYesButtonPressed() {
    // Does nothing if the list is shared already. The switch isn't changed here: songlistUpdated
    // does that once the server has answered, so a failed request leaves the old state showing.
    if (!songlist_ || songlist_->isShare || !Tools::isNetworkAvailableAndShowToast()) return;
    SongListManager::sharedInstance()->doUpdateSongList(songlist_->songlistId.value_or(""),
                                                        songlist_->name.value_or(""), true);
}

void SongListDetailViewController::shareNoButtonPressed() {
    if (!songlist_ || !songlist_->isShare || !Tools::isNetworkAvailableAndShowToast()) return;
    SongListManager::sharedInstance()->doUpdateSongList(songlist_->songlistId.value_or(""),
                                                        songlist_->name.value_or(""), false);
}

void SongListDetailViewController::songlistUpdated(const kit::Dictionary& reply) {
    if (!songlist_) return;
    if (auto code = replyErrorCode(reply); code && *code != 0) {
        // Refused: the list stays as the server keeps it.
        toast(kit::localizedString("nonetwork"));
        return;
    }
    // The new state comes from the reply, not from the button that was pressed. Without "is_share"
    // the old one stays, and updateUI redraws both buttons from it.
    if (const kit::Value* share = kit::find(reply, "is_share")) songlist_->isShare = share->intValue() != 0;
    updateUI();
}

// ---- Deleting

void SongListDetailViewController::commitEditingStyle(TableView&, CellEditingStyle style,
                                                      const IndexPath& ip) {
    // Deletes before the server answers. Every test has to pass before songs_ changes; after that,
    // a refusal or failure is handled by fetching the first page again.
    if (style != CellEditingStyle::Delete || !isMySongList_ || isEditing_ || !songlist_) return;
    if (ip.row < 0 || ip.row >= int(songs_.size())) return;
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    // A copy of the pointer, because the erase below drops the one in songs_ and the id is still
    // needed for the cache and the request.
    const VideoPtr track = songs_[std::size_t(ip.row)];
    // The data must shrink before deleteRows, as the table compares its rows with numberOfRows.
    songs_.erase(songs_.begin() + ip.row);
    tableView_->deleteRows({ip}, RowAnimation::Fade);
    songlist_->num = std::max(0, songlist_->num - 1);
    updateCountLine();
    const std::string id = track->flvid.value_or("");
    removeCacheWith({id});
    SongListManager::sharedInstance()->doDeleteSongOfSongList(songlist_->songlistId.value_or(""), id);
    // Rows below the deleted one still carry their old tags and stripes. After deleting row 2, the
    // former row 3 would keep tag 3 and its play button would start the track after it; reloading
    // sets both anew.
    tableView_->reloadData();
    if (songs_.empty()) showNoSongView();
}

void SongListDetailViewController::songDeleted(const kit::Dictionary& reply) {
    // The swipe took the row away at once; a refusal brings the list back as the server has it.
    if (auto code = replyErrorCode(reply); code && *code != 0) refetchFirstPage();
}

// A failed single delete needs a refetch because its row has already gone. A failed sharing change
// left isShare untouched, so a message is enough.
void SongListDetailViewController::songlistRequestFailed(const kit::Dictionary& error) {
    const auto protocol = kit::stringAt(error, "protocol");
    if (protocol == SongListManager::kDeleteSong) {
        refetchFirstPage();
    } else if (protocol == SongListManager::kUpdateSongList && kit::find(error, "NetworkResultType") &&
               kit::find(error, "NetworkResultType")->intValue() > 2) {
        // Types 0 and 2 already had the no-network toast.
        toast(kit::localizedString("nonetwork"));
    }
}

void SongListDetailViewController::refetchFirstPage() {
    toast(kDeleteFailedToast);
    // Uses the silent network test, as the failure toast is already on screen.
    if (Tools::isNetworkAvailable()) requestPage(0);
}

void SongListDetailViewController::protocolErrorForNoNetwork(const kit::Dictionary&) {
    removeLoadingView();
    Tools::showToast(kit::localizedString("nonetwork"), view());
}

// ---- Edit mode

void SongListDetailViewController::editButtonPressed() {
    editButton_->setTag(editButton_->tag() == 0 ? 1 : 0);
    setIsEditing(true);
}

void SongListDetailViewController::finishBtnAction() {
    // The flags live on the tracks and endEdit resets only the count, so they are cleared first.
    // The reload inside endEdit then draws every box empty.
    for (const auto& s : songs_)
        s->isSelected = false;
    setIsEditing(false);
}

void SongListDetailViewController::setIsEditing(bool editing) {
    isEditing_ = editing;
    if (editing)
        startEdit();
    else
        endEdit();
}

void SongListDetailViewController::startEdit() {
    editButton_->setHidden(true);
    // The finish button and the bar are made on the first edit and kept; endEdit only takes them
    // off the page, and later edits add the same objects again.
    if (!finish_) {
        std::weak_ptr<SongListDetailViewController> page = self();
        finish_ = editBarButton(kFinishFrame, "完成", 18, "BrownRed39", Color::rgb255(39, 16, 1));
        wire(*finish_, page, &SongListDetailViewController::finishBtnAction);
        editBottom_ = std::make_shared<View>(kEditBottomFrame);
        editBottom_->setBackgroundColor(Color::rgb255(39, 16, 1));
        selectAll_ = editBarButton(kSelectAllFrame, "全选", 22, "brownRed55", Color::rgb255(55, 32, 20));
        delete_ = editBarButton(kDeleteFrame, "删除", 22, "brownRed55", Color::rgb255(55, 32, 20));
        wire(*selectAll_, page, &SongListDetailViewController::selectedAllBtnAction);
        wire(*delete_, page, &SongListDetailViewController::deleteBtnAction);
        editBottom_->addSubview(selectAll_);
        editBottom_->addSubview(delete_);
    }
    view()->addSubview(finish_);
    view()->addSubview(editBottom_);
    // Reloading passes the new mode to each visible cell, which shows its check box and shifts its
    // strip.
    tableView_->reloadData();
}

void SongListDetailViewController::endEdit() {
    selectedCount_ = 0;
    editButton_->setHidden(false);
    if (finish_) finish_->removeFromSuperview();
    if (editBottom_) editBottom_->removeFromSuperview();
    tableView_->reloadData();
}

// Flips one track's choice and keeps selectedCount_ equal to the number of chosen tracks, which
// selectedAllBtnAction depends on. A touched check box has already toggled itself and is left
// alone; after a row tap the box is set here, if the row has a cell. A row scrolled out of sight
// gets its mark from cellForRow later.
void SongListDetailViewController::chooseTrack(int row, bool fromCheckBox) {
    if (row < 0 || row >= int(songs_.size())) return;
    Video& track = *songs_[std::size_t(row)];
    if (track.isSelected)
        --selectedCount_;
    else
        ++selectedCount_;
    track.isSelected = !track.isSelected;
    if (fromCheckBox) {
        isSelectedAll_ = false;
    } else if (auto cell =
                   std::dynamic_pointer_cast<SongDetailCell>(tableView_->cellForRow(IndexPath{0, row}))) {
        cell->setCheckBoxSelected(track.isSelected);
    }
}

void SongListDetailViewController::selectedAllBtnAction() {
    // Decides by the count: with 3 of 5 chosen it chooses all 5, and the next press, finding 5 of
    // 5, clears them. It covers the loaded tracks only, not pages still to come.
    if (selectedCount_ == songs_.size()) {
        isSelectedAll_ = false;
        selectedCount_ = 0;
    } else {
        isSelectedAll_ = true;
        selectedCount_ = songs_.size();
    }
    for (const auto& s : songs_)
        s->isSelected = isSelectedAll_;
    tableView_->reloadData();
}

void SongListDetailViewController::deleteBtnAction() {
    // deleteSongs_ is filled from here until the dialog is declined or the request ends, so a
    // filled one means a delete is under way and a second press is ignored. Each way out has to
    // empty it, or the button would stay dead.
    if (!deleteSongs_.empty()) return;
    std::string ids;
    for (const auto& s : songs_) {
        if (!s->isSelected) continue;
        const std::string id = s->flvid.value_or("");
        // The server splits the list at commas: an id holding one would take other tracks.
        if (id.empty() || id.find(',') != std::string::npos) {
            kit::logWarning(kArea, "a track id the list request can't carry was left out");
            continue;
        }
        deleteSongs_.push_back(s);
        // The comma goes in front of each id but the first, so ids "a1" and "b2" give "a1,b2".
        if (!ids.empty()) ids += ",";
        ids += id;
    }
    if (deleteSongs_.empty()) {
        toast(kChooseFirstToast);
        return;
    }
    // The joined ids travel with the dialog and come back in alertView through obj(), so the
    // request names exactly the tracks gathered here.
    MVAlertView::showWithMessage(kConfirmDelete, self(), 0, kit::Value(ids));
}

void SongListDetailViewController::alertView(MVAlertView& alert, int buttonIndex) {
    // Button 1 confirms. deleteSongs_ then stays filled, as afterDeleted needs it when the reply
    // comes. Any other button, or being offline, empties it and leaves edit mode and the choices
    // as they were.
    if (buttonIndex == 1 && Tools::isNetworkAvailableAndShowToast()) {
        deleteSongRequest(alert.obj().stringWithObject().value_or(""));
        return;
    }
    deleteSongs_.clear();
}

void SongListDetailViewController::deleteSongRequest(const std::string& flvids) {
    auto params = kit::Params{{"type", kit::Value(kDeleteSong)}, {"app_type", kit::Value("ipad")}};
    params.add("user_id", StorageTools::valueForKey("userid"))
        .add("songlist_id", songlist_ && songlist_->songlistId
                                ? std::optional<kit::Value>(*songlist_->songlistId)
                                : std::nullopt)
        .add("flvid", kit::Value(flvids));
    // The "protocol" entry is what protocolFinish and protocolError check to tell this request
    // from the pick report, which uses the same ProtocolTools.
    protocolTools_->requestProtocolSignWithParams(params.dictionary(),
                                                  kit::Dictionary{{"protocol", kDeleteSong}});
}

void SongListDetailViewController::protocolFinish(const kit::Dictionary& result) {
    if (kit::stringAt(result, "protocol") != kDeleteSong) return;
    if (auto code = replyErrorCode(result); code && *code != 0) {
        // Refused: nothing leaves the list.
        deleteSongs_.clear();
        toast(kDeleteFailedToast);
        return;
    }
    afterDeleted();
}

// Applies a delete the server has accepted. The total drops by the number of tracks requested,
// even if some are no longer in songs_: 50 with 3 deleted becomes 47. Ids and count are taken from
// deleteSongs_, so it is emptied only after both have been used. Leaving edit mode also resets
// selectedCount_.
void SongListDetailViewController::afterDeleted() {
    std::vector<std::string> ids;
    // By id: a first page that came in meanwhile holds other objects for the same tracks.
    for (const auto& gone : deleteSongs_) {
        const std::string id = gone->flvid.value_or("");
        auto it =
            std::find_if(songs_.begin(), songs_.end(), [&](const VideoPtr& s) { return s->flvid == id; });
        if (it != songs_.end()) songs_.erase(it);
        ids.push_back(id);
    }
    if (songlist_) songlist_->num = std::max(0, songlist_->num - int(deleteSongs_.size()));
    updateCountLine();
    removeCacheWith(ids);
    deleteSongs_.clear();
    setIsEditing(false);
    tableView_->reloadData();
    if (songs_.empty())
        showNoSongView();
    else
        toast(kDeletedToast);
}

void SongListDetailViewController::protocolError(const kit::Dictionary& error) {
    if (kit::stringAt(error, "protocol") != kDeleteSong) return;
    // Nothing was removed from songs_ yet, so forgetting the pending tracks is enough to let the
    // user try again with the same choice.
    deleteSongs_.clear();
    toast(kDeleteFailedToast);
}

// ---- Leaving

void SongListDetailViewController::back() {
    dismissViewController(true);
}

void SongListDetailViewController::goButtonPressed() {
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    // The root is fetched before the page dismisses itself, and after that only this local pointer
    // is used. Both dismissals skip the animation, so the switch to the first tab happens at once.
    auto root = std::dynamic_pointer_cast<MVRootViewController>(
        AppDelegate::shared() ? AppDelegate::shared()->rootViewController() : nullptr);
    dismissViewController(false);
    if (!root) return;
    root->dismissViewController(false);
    root->setSelectedIndex(0);
}

// ---- Overlays

void SongListDetailViewController::showLoadingView(const std::string& text) {
    // Clears an earlier overlay first, so repeated calls don't stack them.
    ProgressHUD::hideAllHUDsForView(*containerView_, false);
    auto hud = showTextHUD(*containerView_, text);
    hud->removeFromSuperViewOnHide = true;
}

void SongListDetailViewController::removeLoadingView() {
    // A reply or network error may call this before the interface is loaded, when there is no
    // container yet.
    if (containerView_) ProgressHUD::hideAllHUDsForView(*containerView_, false);
}

void SongListDetailViewController::toast(const std::string& text) {
    Tools::showToast(text, view());
}

} // namespace qelu
