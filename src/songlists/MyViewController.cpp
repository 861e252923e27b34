#include "src/songlists/MyViewController.h"

#include "src/player/PlayRecordViewController.h"
#include "src/protocol/Tools.h"
#include "src/songlists/SongListDetailViewController.h"

#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/Font.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"

#include <cstdio>

namespace qelu {

using namespace kit::ui;

namespace {

const Rect kPageFrame{0, 0, 1024, 768};
const Rect kBackFrame{20, 20, 60, 60};
const Rect kTitleFrame{412, 25, 200, 50};
const Rect kListTabFrame{30, 100, 120, 44};
const Rect kRecordTabFrame{160, 100, 120, 44};
const Rect kCountFrame{604, 104, 400, 36};
const Rect kClearFrame{904, 100, 100, 44};
const Rect kContentFrame{0, 160, 1024, 560};
const Rect kCellFrame{0, 0, 325, 172};
constexpr double kTileX = 10, kTilePitchX = 340, kTileY = 2, kTilePitchY = 180;
constexpr double kFlipSeconds = 0.5;

std::string format(const char* pattern, int a) {
    char buf[128];
    std::snprintf(buf, sizeof buf, pattern, a);
    return buf;
}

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

// ---- The page's interface

struct MyViewControllerOutlets {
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
        auto content = std::make_shared<View>(kContentFrame);
        auto listContent = std::make_shared<View>(Rect{0, 0, kContentFrame.size.width, kContentFrame.size.height});
        auto recordContent = std::make_shared<View>(Rect{0, 0, kContentFrame.size.width, kContentFrame.size.height});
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

std::shared_ptr<MyViewController> MyViewController::self() {
    return std::static_pointer_cast<MyViewController>(sharedFromThis());
}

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
    store->setDelegate(std::static_pointer_cast<SongListManagerDelegate>(self()));
    songTotalCount_ = 0;
    for (const auto& list : store->songlists())
        if (list) songTotalCount_ += list->num;
    if (songListButton_->isSelected()) {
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
    const int used = count < kMaxLists ? count + 1 : count;
    for (int i = 0; i < used; ++i) {
        auto cell = tile(i);
        if (!cell) {
            cell = SongListCell::cell();
            cell->setFrame({kTileX + kTilePitchX * (i % 3), kTileY + kTilePitchY * (i / 3), kCellFrame.size.width,
                            kCellFrame.size.height});
            cell->setTag(kTileTagBase + i);
            songListContentView_->addSubview(cell);
        }
        if (i < count)
            configureListTile(*cell, *lists[std::size_t(i)], kTileTagBase + i);
        else
            configureAddTile(*cell);
    }
    // Tiles left from an earlier, longer list.
    std::vector<std::shared_ptr<View>> stale;
    for (const auto& v : songListContentView_->subviews())
        if (v->tag() >= kTileTagBase + used) stale.push_back(v);
    for (const auto& v : stale) v->removeFromSuperview();
    updateCountLabel();
}

void MyViewController::configureListTile(SongListCell& cell, const SongList& list, int tag) {
    const std::string name = list.name.value_or("");
    const Font font = Font::systemFont(20);
    const Size text = sizeOfText(name, font);
    Rect nameFrame = cell.nameLabel->frame();
    const bool wraps = text.width > nameFrame.size.width;
    cell.nameLabel->setNumberOfLines(wraps ? 2 : 1);
    nameFrame.size.height = wraps ? text.height * 2 : text.height;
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
    cell.itemButton->removeTarget(this);
    std::weak_ptr<MyViewController> weak = self();
    cell.itemButton->addTarget(
        weak, "showSongListDetail:",
        [weak, tag](Control&, const Touch*) {
            if (auto p = weak.lock()) p->showSongListDetail(tag);
        },
        ControlEventTouchUpInside);
}

void MyViewController::configureAddTile(SongListCell& cell) {
    cell.nameLabel->setHidden(true);
    cell.countLabel->setHidden(true);
    cell.menuButton->setHidden(true);
    cell.itemButton->setImage(Image::named("songlist_add_normal"), ControlStateNormal);
    cell.itemButton->setImage(Image::named("songlist_add_pressed"), ControlStateHighlighted);
    cell.itemButton->removeTarget(this);
}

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
    const int index = tag - kTileTagBase;
    const auto& lists = SongListManager::sharedInstance()->songlists();
    if (index < 0 || index >= int(lists.size())) return;
    auto page = std::make_shared<SongListDetailViewController>();
    page->setSonglist(lists[std::size_t(index)]);
    presentViewController(page, true);
}

void MyViewController::showSongList() {
    if (songListButton_->isSelected()) return;
    songListButton_->setSelected(true);
    playRecordButton_->setSelected(false);
    songListContentView_->setAlpha(1);
    recordContentView_->setAlpha(0);
    clearButton_->setHidden(true);
    SongListManager::sharedInstance()->doGetAllSongList();
    std::weak_ptr<MyViewController> weak = self();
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
    if (!playRecordViewController_) {
        playRecordViewController_ = std::make_shared<PlayRecordViewController>();
        playRecordViewController_->view()->setFrame(recordContentView_->bounds());
        playRecordViewController_->setSupperViewController(self());
        recordContentView_->addSubview(playRecordViewController_->view());
    }
    playRecordViewController_->setFirstEnterPlayer(true);
    playRecordViewController_->update();
    std::weak_ptr<MyViewController> weak = self();
    ViewAnimation::transition(*contentView_, kFlipSeconds, ViewTransition::FlipFromRight, [] {}, [weak](bool) {
        auto p = weak.lock();
        if (!p || !p->playRecordButton_->isSelected()) return;
        p->countLabel_->setHidden(true);
        p->clearButton_->setHidden(false);
    });
}

// ---- SongListManagerDelegate

void MyViewController::songlistFetched(const kit::Dictionary& reply) {
    songTotalCount_ = 0;
    if (const auto* result = kit::find(reply, "result"); result && result->isDictionary())
        if (const auto* n = result->find("songs_num"); n && n->isNumber() && !n->isBool())
            songTotalCount_ = n->intValue();
    reloadSongList();
}

} // namespace qelu
