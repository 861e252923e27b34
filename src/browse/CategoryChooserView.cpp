/*
 * Builds a filter's pop-up list, hangs it on a page and reports the choice to a delegate. The
 * calls have an order: fromInterface makes the table, initSelfUI sets height and text colour,
 * initUI connects the table and places the arrow by that height, and showInCenter puts everything
 * on the page. Choosing a row and touching the catcher both end in dismissFromParent, which acts
 * only while isShowChooser_ is set. Since initUI sets that flag and closing clears it, initUI must
 * run before each showing.
 */
#include "src/browse/CategoryChooserView.h"

#include "src/protocol/Tools.h"

#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"
#include "kit/ui/ViewController.h"

#include <algorithm>
#include <cmath>

namespace qelu {

using namespace kit::ui;
using kit::Value;

namespace {

// The interface: a list as wide as a filter button; its height comes from the filter.
constexpr double kWidth = 150;
const Rect kFrame{0, 0, kWidth, 275};
const Size kArrowSize{10, 9};
constexpr double kArrowInset = 20;
const Color kTableColor = Color::rgb255(6, 0, 0, 0.85);

// The list height and the row text colour (0 to 255 per channel) that go with one filter tag.
struct FilterLook {
    int tag;
    double height;
    double r, g, b;
};
constexpr FilterLook kLooks[] = {
    {1, 275, 220, 139, 35},
    {2, 272, 191, 118, 82},
    {3, 220, 220, 139, 35},
    {4, 323, 172, 119, 87},
};

} // namespace

// A friend of the chooser, so it can fill the private tableV_, which the other methods use without
// a null check.
struct CategoryChooserViewOutlets {
    static InterfaceObjects build(const std::shared_ptr<Responder>& /*owner*/) {
        auto chooser = std::make_shared<CategoryChooserView>(kFrame);
        chooser->setBackgroundColor(Color::clear());
        chooser->tableV_ = std::make_shared<TableView>(chooser->bounds());
        chooser->tableV_->setAutoresizingMask(AutoresizingFlexibleHeight);
        chooser->tableV_->showsVerticalScrollIndicator = false;
        chooser->addSubview(chooser->tableV_);
        return {{chooser}};
    }
};

namespace {
const InterfaceRegistration kRegistration("CategoryChooserView", &CategoryChooserViewOutlets::build);
} // namespace

CategoryChooserView::CategoryChooserView(const Rect& frame) : View(frame) {}

CategoryChooserView::~CategoryChooserView() = default;

std::shared_ptr<CategoryChooserView>
CategoryChooserView::fromInterface(const std::shared_ptr<Responder>& owner) {
    auto chooser = std::dynamic_pointer_cast<CategoryChooserView>(
        InterfaceBuilder::loadFirst("CategoryChooserView", owner));
    // When the lookup gives nothing, or an object of another class, the chooser is built directly,
    // so callers get one either way.
    if (!chooser)
        chooser =
            std::static_pointer_cast<CategoryChooserView>(CategoryChooserViewOutlets::build(owner).first());
    return chooser;
}

std::shared_ptr<CategoryChooserView> CategoryChooserView::self() {
    return std::static_pointer_cast<CategoryChooserView>(sharedFromThis());
}

std::string CategoryChooserView::idOf(const Value& row) {
    const kit::Dictionary* entry = row.dictionary();
    const Value* id = entry ? kit::find(*entry, "id") : nullptr;
    // A missing id or the null marker would reach the server as "(null)" or "<null>".
    if (!id || !(id->isString() || id->isNumber())) return {};
    return id->stringWithObject().value_or("");
}

std::string CategoryChooserView::contentOf(const Value& row) {
    const kit::Dictionary* entry = row.dictionary();
    const Value* content = entry ? kit::find(*entry, "content") : nullptr;
    if (!content || !(content->isString() || content->isNumber())) return {};
    return content->stringWithObject().value_or("");
}

void CategoryChooserView::initSelfUI(int tag) {
    const auto* look =
        std::find_if(std::begin(kLooks), std::end(kLooks), [tag](const auto& l) { return l.tag == tag; });
    const Rect f = frame();
    // An unknown tag folds the chooser to height 0 and leaves the colours as they were.
    if (look == std::end(kLooks)) {
        setFrame({f.x(), f.y(), f.width(), 0});
        return;
    }
    r_ = look->r;
    g_ = look->g;
    b_ = look->b;
    setFrame({f.x(), f.y(), f.width(), look->height});
    // bounds() already has the new height here. Tag 3, for example, gives a table 150 wide and 220
    // tall, which is exactly four rows of 55.
    tableV_->setFrame(bounds());
}

void CategoryChooserView::initUI() {
    tableV_->setDataSource(self());
    tableV_->setTableDelegate(self());
    isShowChooser_ = true;
    const Rect b = bounds();
    // The arrow is made once and keeps the place worked out from the height at that moment: with
    // tag 1 (150 by 275) it lies at 130, 255. That is why initSelfUI has to come first.
    if (!arrowIV_) {
        arrowIV_ = std::make_shared<ImageView>(
            Rect(b.width() - kArrowInset, b.height() - kArrowInset, kArrowSize.width, kArrowSize.height));
        arrowIV_->setImage(Image::named("down_icon"));
        arrowIV_->setUserInteractionEnabled(false);
        addSubview(arrowIV_);
    }
    // Hidden until showInCenter has loaded the rows and controlArrowV can tell whether more lie
    // below.
    arrowIV_->setHidden(true);
    tableV_->separatorStyle = TableViewSeparatorStyle::None;
    tableV_->setBackgroundColor(kTableColor);
}

void CategoryChooserView::showInCenter(Point point, const std::shared_ptr<ViewController>& vc) {
    auto page = vc ? vc->view() : nullptr;
    if (!page) return;
    const Size size = page->bounds().size;
    backView_ = Button::buttonWithType(ButtonType::Custom);
    // The longer side is taken as the width, so the catcher is landscape even when the page
    // reports portrait bounds: 768 by 1024 gives 1024 by 768.
    backView_->setFrame({0, 0, std::max(size.width, size.height), std::min(size.width, size.height)});
    backView_->setExclusiveTouch(true);
    // The chooser holds the catcher, and the catcher its recognisers; a strong reference in their
    // handlers would close a circle and keep the chooser alive for good.
    std::weak_ptr<CategoryChooserView> weak = self();
    auto close = [weak](GestureRecognizer&) {
        if (auto chooser = weak.lock()) chooser->dismissFromParent();
    };
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addTarget(weak, "dismissFromParent", close);
    tap->setDelegate(std::static_pointer_cast<GestureRecognizerDelegate>(self()));
    auto swipe = std::make_shared<SwipeGestureRecognizer>();
    swipe->direction = SwipeUp;
    swipe->addTarget(weak, "dismissFromParent", close);
    swipe->setDelegate(std::static_pointer_cast<GestureRecognizerDelegate>(self()));
    backView_->addGestureRecognizer(tap);
    backView_->addGestureRecognizer(swipe);
    page->addSubview(backView_);
    setFrame({point.x, point.y, frame().width(), frame().height()});
    // Added after the catcher so that it lies above it. The size stays the one from initSelfUI;
    // only the corner moves.
    page->addSubview(sharedFromThis());
    tableV_->reloadData();
    // Must follow the frame change and the reload, since the arrow depends on both the visible
    // height and the row count.
    controlArrowV();
}

void CategoryChooserView::dismissFromParent() {
    // Choosing a row and a gesture may both lead here; once the flag is cleared, a further call
    // does nothing, so the delegate is not told twice. The flag is still true while dismissChooser
    // runs.
    if (!isShowChooser_) return;
    // The page restores its buttons; the chooser goes last, as it may be all that holds it.
    auto keep = self();
    if (auto d = delegate_.lock()) d->dismissChooser();
    isShowChooser_ = false;
    if (backView_) backView_->removeFromSuperview();
    removeFromSuperview();
}

void CategoryChooserView::controlArrowV() {
    if (!arrowIV_) return;
    // The last row at least partly in sight.
    const double bottom = tableV_->contentOffset().y + tableV_->bounds().height();
    // At offset 0 with a height of 275, 275 / 55 = 5, so the last row in sight is 4. With five
    // rows the arrow hides, with six it shows. A height of 272 rounds up to the same row, as a
    // partly visible row counts. An empty list hides the arrow.
    const int lastShown = int(std::ceil(bottom / kRowHeight)) - 1;
    arrowIV_->setHidden(lastShown + 1 >= int(dataArray_.size()));
}

std::shared_ptr<TableViewCell> CategoryChooserView::cellForRow(TableView& table,
                                                               const kit::ui::IndexPath& path) {
    auto cell = table.dequeueReusableCell(kReuseIdentifier);
    if (!cell) {
        cell = std::make_shared<TableViewCell>(CellStyle::Default, kReuseIdentifier);
        // The cell keeps its own opaque background: the list stands over the grid's tiles,
        // which must not show through the rows.
        cell->selectionStyle = CellSelectionStyle::None;
    }
    auto label = cell->textLabel();
    // Set on each use, because a reused cell still has the text of its former row; a row past the
    // data gets no text.
    label->setText(path.row < int(dataArray_.size()) ? contentOf(dataArray_[std::size_t(path.row)]) : "");
    label->setTextAlignment(TextAlignment::Center);
    label->setFont(Tools::fontWithHeitiMediumSize(19));
    label->setTextColor(Color::rgb255(r_, g_, b_));
    label->setBackgroundColor(Color::clear());
    return cell;
}

void CategoryChooserView::didSelectRow(TableView&, const kit::ui::IndexPath& path) {
    if (path.row < 0 || path.row >= int(dataArray_.size())) return;
    const Value& row = dataArray_[std::size_t(path.row)];
    // The delegate may let go of the chooser in chooseWithID, yet dismissFromParent still has to
    // run on it. The delegate therefore hears of the choice first and of the closing second.
    auto keep = self();
    if (auto d = delegate_.lock()) d->chooseWithID(idOf(row), contentOf(row));
    dismissFromParent();
}

void CategoryChooserView::scrollViewDidEndDragging(ScrollView& scrollView, bool) {
    // A list that still glides is left to scrollViewDidEndDecelerating, as its final offset is not
    // known yet.
    if (!scrollView.isDecelerating()) controlArrowV();
}

void CategoryChooserView::scrollViewDidEndDecelerating(ScrollView&) {
    controlArrowV();
}

// The catcher's tap and swipe both ask here; a touch whose view is a table is refused, so it does
// not close the chooser.
bool CategoryChooserView::gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch& touch) {
    return !std::dynamic_pointer_cast<TableView>(touch.view());
}

} // namespace qelu
