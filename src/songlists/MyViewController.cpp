/*
 * Runs a page with two sides, the person's song lists as tiles and the play record, and builds the
 * page, its tiles and the pop-up menu in code. The lists themselves live in the shared
 * SongListManager. The page sends it create, rename, delete and fetch requests, and the replies
 * arrive in the songlist... methods near the end. A change is not applied to the tiles directly:
 * its reply triggers a new fetch, and songlistFetched redraws from the store. Tiles and menu refer
 * to a list by position, so an index is checked against the store before use. The selected tab
 * button is the record of which side is showing.
 */
#include "src/songlists/MyViewController.h"

#include "src/player/PlayRecordViewController.h"
#include "src/player/PlayerEntrySequence.h"
#include "src/player/VideoSource.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/TextHUD.h"
#include "src/protocol/Tools.h"
#include "src/offline/OfflineViewController.h"
#include "src/songlists/PickSongListViewController.h"
#include "src/songlists/SongListDetailViewController.h"
#include "src/songlists/SongListEditView.h"
#include "src/widgets/OverlayView.h"

#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/Font.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/base/Strings.h"
#include "kit/services/Analytics.h"

#include <cstdio>

namespace qelu {

using namespace kit::ui;

namespace {

const Rect kPageFrame{0, 0, 1024, 768};
const Rect kBackFrame{20, 20, 60, 60};
const Rect kTitleFrame{412, 25, 200, 50};
const Rect kListTabFrame{30, 100, 120, 44};
const Rect kRecordTabFrame{160, 100, 120, 44};
// Spans x 604 to 1004, so it overlaps the clear button at 904 to 1004. The tab switches therefore
// show only one of the two at a time.
const Rect kCountFrame{604, 104, 400, 36};
const Rect kClearFrame{904, 100, 100, 44};
const Rect kContentFrame{0, 160, 1024, 560};
const Rect kCellFrame{0, 0, 325, 172};
// Three tiles fit in a row: the third starts at 10 + 2 * 340 = 690 and ends at 690 + 325 = 1015,
// inside the 1024 wide page.
constexpr double kTileX = 10, kTilePitchX = 340, kTileY = 2, kTilePitchY = 180;
constexpr double kFlipSeconds = 0.5;

// The pattern must take exactly one int. Output beyond 127 characters is cut off by snprintf
// rather than overrunning the buffer.
std::string format(const char* pattern, int a) {
    char buf[128];
    std::snprintf(buf, sizeof buf, pattern, a);
    return buf;
}

// Selection shows only in the title colour, 60% white against full white, so switching tabs needs
// nothing more than setSelected.
std::shared_ptr<Button> tabButton(const Rect& frame, const char* title) {
    auto b = Button::buttonWithType(ButtonType::Custom);
    b->setFrame(frame);
    b->setTitle(title, ControlStateNormal);
    b->setTitleColor(Color::white(0.6), ControlStateNormal);
    b->setTitleColor(Color::white(1), ControlStateSelected);
    return b;
}

} // namespace

// ---- SongListCell

SongListCell::SongListCell(const Rect& frame) : View(frame) {}

// Gives null when the interface's first object is not a SongListCell.
std::shared_ptr<SongListCell> SongListCell::cell() {
    return std::dynamic_pointer_cast<SongListCell>(InterfaceBuilder::loadFirst(kNibName, nullptr));
}

namespace {
// The interface "SongListCell": the cover over the tile, the name and count below its middle,
// the menu button at the right.
const InterfaceRegistration kCellRegistration(SongListCell::kNibName, [](const std::shared_ptr<Responder>&) {
    auto cell = std::make_shared<SongListCell>(kCellFrame);
    cell->itemButton = Button::buttonWithType(ButtonType::Custom);
    cell->itemButton->setFrame({0, 0, 325, 172});
    // Added before the labels and the menu button so that they lie above the cover, which fills
    // the whole tile. If it came last it would cover the menu button.
    cell->addSubview(cell->itemButton);
    cell->nameLabel = std::make_shared<Label>(Rect{20, 96, 220, 26});
    cell->nameLabel->setFont(Font::systemFont(20));
    cell->nameLabel->setTextColor(Color::white(1));
    cell->addSubview(cell->nameLabel);
    cell->countLabel = std::make_shared<Label>(Rect{20, 128, 220, 24});
    cell->countLabel->setFont(Font::systemFont(16));
    cell->countLabel->setTextColor(Color::white(0.7));
    cell->addSubview(cell->countLabel);
    cell->menuButton = Button::buttonWithType(ButtonType::Custom);
    cell->menuButton->setFrame({255, 108, 60, 54});
    cell->menuButton->setImage(Image::named("songlist_btn_more_normal"), ControlStateNormal);
    cell->menuButton->setImage(Image::named("songlist_btn_more_pressed"), ControlStateHighlighted);
    cell->addSubview(cell->menuButton);
    return InterfaceObjects{{cell}};
});
} // namespace

// ---- SongListMenuView

namespace {
const Rect kMenuFrame{0, 0, 224, 64};
constexpr double kMenuButtonWidth = 71, kMenuButtonHeight = 64;

std::shared_ptr<Button> menuButton(const char* name) {
    auto b = Button::buttonWithType(ButtonType::Custom);
    b->setImage(Image::named(std::string("pop_more_btn_") + name + "_normal"), ControlStateNormal);
    b->setImage(Image::named(std::string("pop_more_btn_") + name + "_pressed"), ControlStateHighlighted);
    return b;
}

// This namespace-scope object hands over the builder during static initialization. The builder
// itself runs when menuView() loads the interface by name.
const InterfaceRegistration kMenuRegistration(SongListMenuView::kNibName, [](const std::shared_ptr<Responder>&) {
    auto menu = std::make_shared<SongListMenuView>(kMenuFrame);
    menu->bgView = std::make_shared<ImageView>(kMenuFrame);
    menu->bgView->setImage(Image::named("pop_more_bg"));
    menu->addSubview(menu->bgView);
    menu->playButton = menuButton("play");
    menu->editButton = menuButton("edit");
    menu->deleteButton = menuButton("delete");
    for (const auto& b : {menu->playButton, menu->editButton, menu->deleteButton})
        menu->addSubview(b);
    // The three buttons have no frames until setType places them, so a menu must be given a type
    // before it is shown.
    menu->setType(1);
    return InterfaceObjects{{menu}};
});
} // namespace

SongListMenuView::SongListMenuView(const Rect& frame) : View(frame) {}

std::shared_ptr<SongListMenuView> SongListMenuView::menuView() {
    return std::dynamic_pointer_cast<SongListMenuView>(InterfaceBuilder::loadFirst(kNibName, nullptr));
}

// Arranges the menu for its place on the page. Type 1 is for a menu to the right of the tapped
// button, type 2 for one moved to the fixed left position, and type 3 is narrower and offers only
// play. Another value is stored in type_ but leaves the present arrangement as it was.
void SongListMenuView::setType(int type) {
    type_ = type;
    struct Layout {
        const char* background;
        double width;
        double play, edit, del; // x; below 0: hidden
    };
    Layout layout{};
    switch (type) {
    case 1: layout = {"pop_more_bg", 224, 13, 84, 155}; break;
    case 2: layout = {"pop_more_bg2", 224, 0, 71, 142}; break;
    case 3: layout = {"pop_more_bg3", 85, 13, -1, -1}; break;
    default: return;
    }
    // Only the width of the background changes between types. The menu's own frame is set by the
    // page in showSongListMenuView.
    bgView->setImage(Image::named(layout.background));
    Rect bg = bgView->frame();
    bg.size.width = layout.width;
    bgView->setFrame(bg);
    auto place = [](Button& b, double x) {
        // A button hidden by type 3 keeps its old frame, and becomes visible again when a later
        // type 1 or 2 gives it an x of 0 or more. The x of 0 in type 2 is a real position, hence
        // the test for below zero.
        b.setHidden(x < 0);
        if (x >= 0) b.setFrame({x, 0, kMenuButtonWidth, kMenuButtonHeight});
    };
    place(*playButton, layout.play);
    place(*editButton, layout.edit);
    place(*deleteButton, layout.del);
}

// ---- The page's interface

struct MyViewControllerOutlets {
    // Builds the view tree and, when the loader passed a page as owner, fills its outlets and
    // connects the buttons. Without an owner the view is still returned, but its buttons do
    // nothing.
    static InterfaceObjects build(const std::shared_ptr<MyViewController>& owner) {
        auto view = std::make_shared<View>(kPageFrame);
        auto background = std::make_shared<ImageView>(kPageFrame);
        background->setImage(Image::named("my_bg"));
        view->addSubview(background);
        auto back = Button::buttonWithType(ButtonType::Custom);
        back->setFrame(kBackFrame);
        back->setImage(Image::named("btn_back_normal"), ControlStateNormal);
        back->setImage(Image::named("btn_back_pressed"), ControlStateHighlighted);
        view->addSubview(back);
        auto title = std::make_shared<Label>(kTitleFrame);
        title->setText("我的");
        title->setTextAlignment(TextAlignment::Center);
        title->setTextColor(Color::white(1));
        title->setFont(Tools::fontWithHeitiMediumSize(26));
        view->addSubview(title);
        auto lists = tabButton(kListTabFrame, "我的歌单");
        view->addSubview(lists);
        auto records = tabButton(kRecordTabFrame, "播放记录");
        view->addSubview(records);
        auto count = std::make_shared<Label>(kCountFrame);
        count->setTextColor(Color::white(0.8));
        count->setTextAlignment(TextAlignment::Right);
        view->addSubview(count);
        auto clear = Button::buttonWithType(ButtonType::Custom);
        clear->setFrame(kClearFrame);
        clear->setImage(Image::named("my_btn_clear_normal"), ControlStateNormal);
        clear->setImage(Image::named("my_btn_clear_pressed"), ControlStateHighlighted);
        clear->setHidden(true);
        view->addSubview(clear);
        auto playAll = Button::buttonWithType(ButtonType::Custom);
        playAll->setFrame({300, 100, 120, 44});
        playAll->setImage(Image::named("my_btn_playall_normal"), ControlStateNormal);
        playAll->setImage(Image::named("my_btn_playall_pressed"), ControlStateHighlighted);
        view->addSubview(playAll);
        auto pick = Button::buttonWithType(ButtonType::Custom);
        pick->setFrame({430, 100, 120, 44});
        pick->setImage(Image::named("my_btn_pick_normal"), ControlStateNormal);
        pick->setImage(Image::named("my_btn_pick_pressed"), ControlStateHighlighted);
        view->addSubview(pick);
        auto content = std::make_shared<View>(kContentFrame);
        auto listContent = std::make_shared<View>(Rect{0, 0, kContentFrame.size.width, kContentFrame.size.height});
        auto recordContent = std::make_shared<View>(Rect{0, 0, kContentFrame.size.width, kContentFrame.size.height});
        // Both sides fill the same area on top of each other. Which one is seen is decided by
        // their alpha, set in viewDidLoad and by the two tab methods.
        content->addSubview(recordContent);
        content->addSubview(listContent);
        view->addSubview(content);
        if (owner) {
            owner->backButton_ = back;
            owner->titleLabel_ = title;
            owner->songListButton_ = lists;
            owner->playRecordButton_ = records;
            owner->clearButton_ = clear;
            owner->countLabel_ = count;
            owner->contentView_ = content;
            owner->songListContentView_ = listContent;
            owner->recordContentView_ = recordContent;
            // The page owns these buttons, so an action holding a strong pointer to the page would
            // form a cycle and neither would be freed. The weak pointer is locked at each tap, and
            // a tap after the page is gone does nothing.
            std::weak_ptr<MyViewController> weak = owner;
            auto wire = [&](const std::shared_ptr<Button>& b, const char* name, void (MyViewController::*f)()) {
                b->addTarget(
                    weak, name,
                    [weak, f](Control&, const Touch*) {
                        if (auto p = weak.lock()) ((*p).*f)();
                    },
                    ControlEventTouchUpInside);
            };
            wire(back, "back:", &MyViewController::back);
            wire(lists, "showSongList:", &MyViewController::showSongList);
            wire(records, "showPlayRecord:", &MyViewController::showPlayRecord);
            wire(clear, "clearButtonPressed:", &MyViewController::clearButtonPressed);
            wire(playAll, "playAllButtonPressed:", &MyViewController::playAllButtonPressed);
            wire(pick, "pickSongListButtonPressed:", &MyViewController::pickSongListButtonPressed);
            owner->playAllButton_ = playAll;
            owner->pickButton_ = pick;
        }
        return {{view}};
    }
};

namespace {
const InterfaceRegistration kRegistration(MyViewController::kNibName, [](const std::shared_ptr<Responder>& owner) {
    return MyViewControllerOutlets::build(std::dynamic_pointer_cast<MyViewController>(owner));
});
} // namespace

// ---- The page

MyViewController::MyViewController() : ViewController(kNibName) {}
MyViewController::~MyViewController() = default;

// Works only while a shared_ptr owns the page, so it must not be called from the constructor.
std::shared_ptr<MyViewController> MyViewController::self() {
    return std::static_pointer_cast<MyViewController>(sharedFromThis());
}

// Finds a tile by its tag, or gives null if that position has no tile yet. The two buttons inside
// a list tile carry the same tag as the tile, so this relies on the search reaching the tile
// first; the cast refuses a view of another type.
std::shared_ptr<SongListCell> MyViewController::tile(int index) const {
    if (!songListContentView_) return nullptr;
    return std::dynamic_pointer_cast<SongListCell>(songListContentView_->viewWithTag(kTileTagBase + index));
}

void MyViewController::viewDidLoad() {
    songListButton_->setTitleFont(Tools::fontWithHeitiMediumSize(22));
    playRecordButton_->setTitleFont(Tools::fontWithHeitiMediumSize(22));
    countLabel_->setFont(Tools::fontWithHeitiMediumSize(16));
    songListButton_->setSelected(true);
    playRecordButton_->setSelected(false);
    songListContentView_->setAlpha(1);
    recordContentView_->setAlpha(0);
}

void MyViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    auto store = SongListManager::sharedInstance();
    // The store is shared, so the page claims its replies at each appearance, before the fetch
    // below is sent.
    store->setDelegate(std::static_pointer_cast<SongListManagerDelegate>(self()));
    // Until the server answers, the total is the sum of the counts held locally, for example lists
    // of 3, 0 and 12 songs give 15. songlistFetched later replaces it with the server's own
    // figure.
    songTotalCount_ = 0;
    for (const auto& list : store->songlists())
        if (list) songTotalCount_ += list->num;
    if (songListButton_->isSelected()) {
        // Draws what the store already holds, so the tiles do not wait for the reply to the fetch
        // that follows.
        reloadSongList();
        store->doGetAllSongList();
    } else if (playRecordViewController_) {
        playRecordViewController_->update();
    }
}

// ---- Tiles

void MyViewController::reloadSongList() {
    const auto& lists = SongListManager::sharedInstance()->songlists();
    const int count = int(lists.size());
    // Below the limit one more tile is used for adding a list: with 4 lists, tiles 0 to 3 show
    // lists and tile 4 is the add tile. At kMaxLists the add tile goes away, so no further list
    // can be started here.
    const int used = count < kMaxLists ? count + 1 : count;
    for (int i = 0; i < used; ++i) {
        auto cell = tile(i);
        if (!cell) {
            cell = SongListCell::cell();
            // Fills rows of three from the left. Tile 4 is in column 1 of row 1, so x = 10 + 340 =
            // 350 and y = 2 + 180 = 182.
            cell->setFrame({kTileX + kTilePitchX * (i % 3), kTileY + kTilePitchY * (i / 3), kCellFrame.size.width,
                            kCellFrame.size.height});
            cell->setTag(kTileTagBase + i);
            songListContentView_->addSubview(cell);
        }
        // The same tile can change roles between calls: the add tile becomes a list tile once a
        // list is created. Both configure methods therefore set the hidden flags, images and
        // actions again each time.
        if (i < count)
            configureListTile(*cell, *lists[std::size_t(i)], kTileTagBase + i);
        else
            configureAddTile(*cell);
    }
    // Tiles left from an earlier, longer list.
    std::vector<std::shared_ptr<View>> stale;
    for (const auto& v : songListContentView_->subviews())
        if (v->tag() >= kTileTagBase + used) stale.push_back(v);
    // Removed in a second pass, since taking views out while walking subviews() would change the
    // container under the loop.
    for (const auto& v : stale) v->removeFromSuperview();
    updateCountLabel();
}

// Shows one list in a tile, which may have been the add tile or another list before.
void MyViewController::configureListTile(SongListCell& cell, const SongList& list, int tag) {
    const std::string name = list.name.value_or("");
    // Must be the font the label was built with, otherwise the measured width would not tell
    // whether the name wraps.
    const Font font = Font::systemFont(20);
    const Size text = sizeOfText(name, font);
    Rect nameFrame = cell.nameLabel->frame();
    const bool wraps = text.width > nameFrame.size.width;
    cell.nameLabel->setNumberOfLines(wraps ? 2 : 1);
    nameFrame.size.height = wraps ? text.height * 2 : text.height;
    // The name grows upward so that its bottom edge stays on the top of the count label at y 128.
    // With a line height of 24, one line starts at 104 and two lines start at 80.
    nameFrame.origin.y = cell.countLabel->frame().origin.y - nameFrame.size.height;
    cell.nameLabel->setFrame(nameFrame);
    cell.nameLabel->setText(name);
    cell.nameLabel->setHidden(false);
    cell.countLabel->setText(format(kTileCountFormat, list.num));
    cell.countLabel->setHidden(false);
    cell.menuButton->setHidden(false);
    cell.menuButton->setTag(tag);
    cell.itemButton->setTag(tag);
    cell.itemButton->setImage(Image::named("songlist_frontcover_normal"), ControlStateNormal);
    cell.itemButton->setImage(Image::named("songlist_frontcover_pressed"), ControlStateHighlighted);
    // Tiles are reused, so the page's earlier action has to go first. Otherwise a tap could run
    // the old action as well, such as opening the new-list dialog from a former add tile.
    cell.itemButton->removeTarget(this);
    std::weak_ptr<MyViewController> weak = self();
    cell.itemButton->addTarget(
        weak, "showSongListDetail:",
        [weak, tag](Control&, const Touch*) {
            if (auto p = weak.lock()) p->showSongListDetail(tag);
        },
        ControlEventTouchUpInside);
    cell.menuButton->removeTarget(this);
    cell.menuButton->addTarget(
        weak, "showSongListMenuView:",
        [weak](Control& sender, const Touch*) {
            if (auto p = weak.lock()) p->showSongListMenuView(static_cast<Button&>(sender));
        },
        ControlEventTouchUpInside);
}

// Turns a tile into the add tile. Labels and menu button are hidden rather than removed, because
// configureListTile needs them if a list later takes this position.
void MyViewController::configureAddTile(SongListCell& cell) {
    cell.nameLabel->setHidden(true);
    cell.countLabel->setHidden(true);
    cell.menuButton->setHidden(true);
    cell.itemButton->setImage(Image::named("songlist_add_normal"), ControlStateNormal);
    cell.itemButton->setImage(Image::named("songlist_add_pressed"), ControlStateHighlighted);
    cell.itemButton->removeTarget(this);
    std::weak_ptr<MyViewController> weak = self();
    cell.itemButton->addTarget(
        weak, "showSongListEditView:",
        [weak](Control&, const Touch*) {
            if (auto p = weak.lock()) p->showSongListEditView(false);
        },
        ControlEventTouchUpInside);
}

// kCountFormat takes two ints in this order: the number of lists, then the total number of songs.
void MyViewController::updateCountLabel() {
    char buf[128];
    std::snprintf(buf, sizeof buf, kCountFormat, int(SongListManager::sharedInstance()->songlists().size()),
                  songTotalCount_);
    countLabel_->setText(buf);
}

// ---- Actions

void MyViewController::back() {
    dismissViewController(true);
}

void MyViewController::showSongListDetail(int tag) {
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    // The tag was captured when the tile was drawn, and the store may have changed since, so the
    // index is checked again before use.
    const int index = tag - kTileTagBase;
    const auto& lists = SongListManager::sharedInstance()->songlists();
    if (index < 0 || index >= int(lists.size())) return;
    auto page = std::make_shared<SongListDetailViewController>();
    page->setSonglist(lists[std::size_t(index)]);
    presentViewController(page, true);
}

// Does nothing when the lists are already showing, so repeated taps neither fetch again nor
// restart the flip.
void MyViewController::showSongList() {
    if (songListButton_->isSelected()) return;
    songListButton_->setSelected(true);
    playRecordButton_->setSelected(false);
    songListContentView_->setAlpha(1);
    recordContentView_->setAlpha(0);
    clearButton_->setHidden(true);
    SongListManager::sharedInstance()->doGetAllSongList();
    std::weak_ptr<MyViewController> weak = self();
    // The other tab can be tapped during the half second of the flip. The completion therefore
    // checks which tab is selected now, so that a late one does not show the count label over the
    // play record.
    ViewAnimation::transition(*contentView_, kFlipSeconds, ViewTransition::FlipFromLeft, [] {}, [weak](bool) {
        auto p = weak.lock();
        if (!p || !p->songListButton_->isSelected()) return;
        p->clearButton_->setHidden(true);
        p->countLabel_->setHidden(false);
    });
}

void MyViewController::showPlayRecord() {
    if (playRecordButton_->isSelected()) return;
    playRecordButton_->setSelected(true);
    songListButton_->setSelected(false);
    recordContentView_->setAlpha(1);
    songListContentView_->setAlpha(0);
    countLabel_->setHidden(true);
    // The record page is created on the first visit and kept, so later visits only update it. Code
    // that uses playRecordViewController_ must allow for null until then.
    if (!playRecordViewController_) {
        playRecordViewController_ = std::make_shared<PlayRecordViewController>();
        playRecordViewController_->view()->setFrame(recordContentView_->bounds());
        playRecordViewController_->setSupperViewController(self());
        recordContentView_->addSubview(playRecordViewController_->view());
    }
    playRecordViewController_->setFirstEnterPlayer(true);
    playRecordViewController_->update();
    std::weak_ptr<MyViewController> weak = self();
    // The count label is hidden at once but the clear button appears only after the flip, and only
    // if this tab is still selected.
    ViewAnimation::transition(*contentView_, kFlipSeconds, ViewTransition::FlipFromRight, [] {}, [weak](bool) {
        auto p = weak.lock();
        if (!p || !p->playRecordButton_->isSelected()) return;
        p->countLabel_->setHidden(true);
        p->clearButton_->setHidden(false);
    });
}

// ---- Lists: create, rename, delete, play

SongListPtr MyViewController::listAt(int index) const {
    const auto& lists = SongListManager::sharedInstance()->songlists();
    if (index < 0 || index >= int(lists.size())) return nullptr;
    return lists[std::size_t(index)];
}

// Asks for a name, to rename the list the menu was opened for when fromMenu is true, or else to
// create a list. The request goes out from the dialog's answer block, not from here.
void MyViewController::showSongListEditView(bool fromMenu) {
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    auto dialog = SongListEditView::songlistEditView();
    if (!dialog) return;
    std::weak_ptr<MyViewController> weak = self();
    if (fromMenu) {
        auto list = menuView_ ? listAt(menuView_->tag()) : nullptr;
        if (!list) return;
        dialog->setSonglist(list);
        dialog->setStyle(1);
        // Captures the list itself rather than its index, so a fetch that reorders or replaces the
        // store's lists while the dialog is open cannot redirect the rename. The sharing flag is
        // sent back unchanged.
        dialog->setCancelBlock(nullptr, [weak, list](const kit::Dictionary& answer) {
            auto p = weak.lock();
            if (!p) return;
            p->showProgress(kWorkingText);
            SongListManager::sharedInstance()->doUpdateSongList(
                list->songlistId.value_or(""), kit::stringAt(answer, SongListEditView::kNameKey).value_or(""),
                list->isShare);
        });
    } else {
        dialog->setCancelBlock(nullptr, [weak](const kit::Dictionary& answer) {
            auto p = weak.lock();
            if (!p) return;
            p->showProgress(kWorkingText);
            SongListManager::sharedInstance()->doCreateSongList(
                kit::stringAt(answer, SongListEditView::kNameKey).value_or(""));
        });
    }
    dialog->show();
}

// Opens the menu beside the tapped button. One menu is created on first use and shared by the
// tiles; its tag tells the three button handlers which list is meant.
void MyViewController::showSongListMenuView(Button& menuButton) {
    if (!menuView_) {
        menuView_ = SongListMenuView::menuView();
        std::weak_ptr<MyViewController> weak = self();
        auto wire = [&](Button& b, const char* name, void (MyViewController::*f)()) {
            b.addTarget(
                weak, name,
                [weak, f](Control&, const Touch*) {
                    if (auto p = weak.lock()) ((*p).*f)();
                },
                ControlEventTouchUpInside);
        };
        wire(*menuView_->playButton, "playSongListButtonPressed:", &MyViewController::playSongListButtonPressed);
        wire(*menuView_->editButton, "editSongListButtonPressed:", &MyViewController::editSongListButtonPressed);
        wire(*menuView_->deleteButton, "deleteSongListButtonPressed:",
             &MyViewController::deleteSongListButtonPressed);
    }
    const View* tile = menuButton.superviewPtr();
    // The menu's tag is the bare index, without kTileTagBase. Should the button have no superview,
    // the index comes out as minus kTileTagBase, and listAt turns a negative index into null.
    const int index = (tile ? tile->tag() : 0) - kTileTagBase;
    menuView_->setTag(index);
    // Converted to page coordinates because the menu is placed against the page, not the tile. For
    // the first tile the button's right edge is at 10 + 255 + 60 = 325, so x is 335; its top is at
    // 160 + 2 + 108 = 270, so the menu's y is 253.
    const Rect inPage = menuButton.convertRectTo(menuButton.bounds(), view().get());
    double x = inPage.maxX() + 10;
    if (x > kMenuMaxX) {
        menuView_->setType(2);
        x = kMenuLeftX;
    } else {
        menuView_->setType(1);
    }
    Rect frame = menuView_->frame();
    frame.origin = {x, inPage.minY() - 17};
    menuView_->setFrame(frame);
    // Has to follow the choice above, as it replaces that type: the first list offers play only
    // and can be neither renamed nor deleted from the menu.
    if (index == 0) menuView_->setType(3);
    OverlayView::showWith(menuView_);
}

// Starts the player at the list's first entry. Callers check for an empty list beforehand.
void MyViewController::playList(const SongListPtr& list) {
    PlayerEntrySequence::Entry entry;
    entry.source = VideoSourceSongList;
    entry.totalcount = kPlayTotal;
    entry.index = 0;
    entry.songlist = list;
    PlayerEntrySequence::perform(entry, self());
}

void MyViewController::playSongListButtonPressed() {
    // Checked before the overlay is dismissed, so without a network the menu stays open. The edit
    // and delete handlers do the same.
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    OverlayView::dismiss();
    if (!menuView_) return;
    if (auto list = listAt(menuView_->tag())) {
        if (list->num == 0)
            Tools::showToast(kit::localizedString("no_song"), view());
        else
            playList(list);
    }
    menuView_->removeFromSuperview();
}

void MyViewController::editSongListButtonPressed() {
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    OverlayView::dismiss();
    if (!menuView_) return;
    // Reads the list from the menu's tag, so menuView_ must still exist and keep its tag at this
    // point.
    showSongListEditView(true);
    menuView_->removeFromSuperview();
}

void MyViewController::deleteSongListButtonPressed() {
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    OverlayView::dismiss();
    if (!menuView_) return;
    const int index = menuView_->tag();
    // Index 0 is refused here too, in addition to the menu hiding its delete button for the first
    // list.
    if (index >= 1) {
        if (auto list = listAt(index))
            MVAlertView::showWithMessage(kDeleteQuestion, std::static_pointer_cast<MVAlertViewDelegate>(self()),
                                         kDeleteAlertTag, kit::Value(list->songlistId.value_or("")));
    }
    menuView_->removeFromSuperview();
}

void MyViewController::playAllButtonPressed() {
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    // Uses the total behind the count label, so a reply without a usable songs_num leads to the
    // no-song toast here.
    if (songTotalCount_ == 0) {
        Tools::showToast(kit::localizedString("no_song"), view());
        return;
    }
    const auto stored = StorageTools::valueForKey("userid");
    PlayerEntrySequence::Entry entry;
    entry.source = VideoSourceSongList;
    entry.totalcount = kPlayTotal;
    entry.index = 0;
    // The pointer refers into the local stored, which has to stay alive until defaultSonglist
    // returns. With no stored user id, null is passed.
    entry.songlist = SongList::defaultSonglist(stored ? &*stored : nullptr);
    PlayerEntrySequence::perform(entry, self());
}

void MyViewController::pickSongListButtonPressed() {
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    presentViewController(std::make_shared<PickSongListViewController>(), true);
}

void MyViewController::clearButtonPressed() {
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    // The record page does not exist before the first visit to its tab, and with no records there
    // is nothing to ask about.
    if (!playRecordViewController_ || playRecordViewController_->playRecordCount() == 0) return;
    MVAlertView::showWithMessage(kClearQuestion, std::static_pointer_cast<MVAlertViewDelegate>(self()),
                                 kClearAlertTag);
}

// Handles the answers to both questions, told apart by the alert's tag. Only button 1 acts; the
// other answers change nothing.
void MyViewController::alertView(MVAlertView& alertView, int buttonIndex) {
    if (buttonIndex != 1) return;
    if (alertView.tag() == kDeleteAlertTag) {
        const auto& obj = alertView.obj();
        if (!obj.isString()) return;
        SongListManager::sharedInstance()->doDeleteSongList(obj.stringWithObject().value_or(""));
        // Logged when the request is sent, without waiting for the server to confirm the deletion.
        kit::Analytics::shared().event(kDeleteEvent);
    } else if (alertView.tag() == kClearAlertTag && playRecordViewController_) {
        playRecordViewController_->clearePlayRecord();
    }
}

// ---- Progress

void MyViewController::showProgress(const std::string& text) {
    ProgressHUD::hideAllHUDsForView(*view(), false);
    auto hud = showTextHUD(*songListContentView_, text);
    hud->removeFromSuperViewOnHide = true;
    // A reply that never comes must not leave the tiles blocked.
    hud->hide(true, kProgressTimeout);
}

void MyViewController::removeProgress() {
    if (songListContentView_) ProgressHUD::hideAllHUDsForView(*songListContentView_, true);
}

// ---- SongListManagerDelegate

void MyViewController::songlistFetched(const kit::Dictionary& reply) {
    if (noNetView_) {
        noNetView_->removeFromSuperview();
        noNetView_.reset();
    }
    // Starts from zero, so a missing songs_num, or one that is a string or a boolean, leaves the
    // total at 0 instead of the previous figure.
    songTotalCount_ = 0;
    if (const auto* result = kit::find(reply, "result"); result && result->isDictionary())
        if (const auto* n = result->find("songs_num"); n && n->isNumber() && !n->isBool())
            songTotalCount_ = n->intValue();
    reloadSongList();
}

} // namespace qelu

namespace qelu {

// A reply can arrive and still report a failure inside it. For example, a result holding an error
// with code -5 gives the failure toast, while a code of 0 or no error gives none. The lists are
// fetched again in either case.
void MyViewController::songlistCreated(const kit::Dictionary& reply) {
    if (kit::stringAt(reply, "protocol") == SongListManager::kCreateSongList) {
        const kit::Value* result = kit::find(reply, "result");
        const kit::Value* error = result && result->isDictionary() ? result->find("error") : nullptr;
        const kit::Value* code = error && error->isDictionary() ? error->find("code") : nullptr;
        if (code && code->isNumber() && !code->isBool() && code->doubleValue() < 0)
            Tools::showToast(kCreateFailedToast, view());
    }
    removeProgress();
    SongListManager::sharedInstance()->doGetAllSongList();
}

void MyViewController::songlistUpdated(const kit::Dictionary&) {
    removeProgress();
    SongListManager::sharedInstance()->doGetAllSongList();
}

// Takes down no progress message because a deletion does not show one.
void MyViewController::songlistDeleted(const kit::Dictionary&) {
    SongListManager::sharedInstance()->doGetAllSongList();
}

void MyViewController::protocolErrorForNoNetwork(const kit::Dictionary&) {
    removeProgress();
    // On the play record side a failed list request stays silent. On the list side, existing tiles
    // are kept and a toast is enough; the full view is for an empty store.
    if (!songListButton_ || !songListButton_->isSelected()) return;
    if (SongListManager::sharedInstance()->songlists().empty())
        showNoNetworkView();
    else
        Tools::showToast(kit::localizedString("nonetwork"), view());
}

void MyViewController::showNoNetworkView() {
    // At most one such view exists. It stays until songlistFetched removes it, so repeated
    // failures do not stack copies.
    if (noNetView_) return;
    noNetView_ = NoNetView::fromInterface(self());
    if (!noNetView_) return;
    noNetView_->setNoNetViewDelegate(std::static_pointer_cast<NoNetViewDelegate>(self()));
    noNetView_->initUI();
    noNetView_->setFrame(kContentFrame);
    view()->addSubview(noNetView_);
    if (titleLabel_) view()->bringSubviewToFront(titleLabel_.get());
    if (backButton_) view()->bringSubviewToFront(backButton_.get());
}

// Leaves the no-network view in place while fetching; it goes away only when a reply arrives.
void MyViewController::refreshButtonPressed() {
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    if (songListButton_->isSelected()) SongListManager::sharedInstance()->doGetAllSongList();
}

// Makes no network check, unlike opening a list or the pick page.
void MyViewController::gotoOfflineVC() {
    presentViewController(std::make_shared<OfflineViewController>(), true);
}

void MyViewController::songlistRequestFailed(const kit::Dictionary& error) {
    removeProgress();
    const auto protocol = kit::stringAt(error, "protocol");
    if (protocol == SongListManager::kCreateSongList) Tools::showToast(kCreateFailedToast, view());
    // After a failed change the tiles are refreshed to match the server. A failed fetch is left
    // out on purpose of this condition: repeating it here would loop for as long as it kept
    // failing.
    if (protocol == SongListManager::kCreateSongList || protocol == SongListManager::kUpdateSongList ||
        protocol == SongListManager::kDeleteSongList)
        SongListManager::sharedInstance()->doGetAllSongList();
}

} // namespace qelu
