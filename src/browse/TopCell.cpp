/*
 * Builds a chart row and fills it from a Video, with one picture loader per row that is restarted
 * when the row is reused. A row comes from fromInterface, gets its fonts once from initUI, and
 * then takes configCellWith for each entry it shows. The constructor alone leaves the views null,
 * so initUI and configCellWith need a row that the builder has filled.
 */
#include "src/browse/TopCell.h"

#include "src/browse/RemoteImage.h"
#include "src/protocol/Tools.h"

#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"

namespace qelu {

using namespace kit::ui;

namespace {

// The interface, a row of 1024 x 109: the rank at the left, the picture beside it, the title
// over the singer, the play count at the right; the row button lies under everything else.
const Rect kRowFrame{0, 0, 1024, 109};
const Rect kRankFrame{44, 26, 56, 56};
// Centred in the row: 9 above, 91 of picture and 9 below make 109.
const Rect kPictureFrame{132, 9, 146, 91};
const Rect kNameFrame{304, 24, 560, 28};
const Rect kAuthorFrame{304, 60, 560, 22};
const Rect kIconFrame{884, 45, 18, 18};
const Rect kTimesFrame{908, 42, 96, 24};
const Color kTitleColor = Color::rgb255(232, 227, 211);
const Color kSingerColor = Color::rgb255(255, 90, 0);
const Color kTimesColor = Color::rgb255(138, 143, 153);
const Color kLineColor = Color::rgb255(44, 46, 52);

} // namespace

struct TopCellOutlets {
    static InterfaceObjects build(const std::shared_ptr<Responder>& /*owner*/) {
        auto cell = std::make_shared<TopCell>();
        cell->setFrame(kRowFrame);
        auto& content = *cell->contentView();
        cell->backBtn_ = Button::buttonWithType(ButtonType::Custom);
        cell->backBtn_->setFrame(kRowFrame);
        cell->lineNumIV_ = std::make_shared<ImageView>(kRankFrame);
        // Takes no touches, so a tap on the rank goes to the row button beneath it.
        cell->lineNumIV_->setUserInteractionEnabled(false);
        cell->picIV_ = std::make_shared<ImageView>(kPictureFrame);
        cell->picIV_->setContentMode(ContentMode::ScaleAspectFill);
        cell->picIV_->setClipsToBounds(true);
        cell->picIV_->setImage(Image::named(TopCell::kPlaceholder));
        cell->picBtn_ = Button::buttonWithType(ButtonType::Custom);
        cell->picBtn_->setFrame(kPictureFrame);
        cell->nameL_ = std::make_shared<Label>(kNameFrame);
        cell->nameL_->setTextColor(kTitleColor);
        cell->authorL_ = std::make_shared<Label>(kAuthorFrame);
        cell->authorL_->setTextColor(kSingerColor);
        cell->iconIV_ = std::make_shared<ImageView>(kIconFrame);
        cell->timesL_ = std::make_shared<Label>(kTimesFrame);
        cell->timesL_->setTextColor(kTimesColor);
        for (auto& label : {cell->nameL_, cell->authorL_, cell->timesL_}) {
            label->setBackgroundColor(Color::clear());
            label->setUserInteractionEnabled(false);
        }
        // A hairline on the row's last point: x 304, y 109 - 1 = 108, width 1024 - 304 = 720, so
        // it starts under the title.
        auto line =
            std::make_shared<View>(Rect(kNameFrame.x(), kRowFrame.height() - 1, 1024 - kNameFrame.x(), 1));
        line->setBackgroundColor(kLineColor);
        line->setUserInteractionEnabled(false);
        // The order of adding is the stacking order. The row button goes in first, to lie under
        // the rest, and picBtn_ follows picIV_, to catch taps on the picture.
        content.addSubview(cell->backBtn_);
        content.addSubview(line);
        content.addSubview(cell->lineNumIV_);
        content.addSubview(cell->picIV_);
        content.addSubview(cell->picBtn_);
        content.addSubview(cell->nameL_);
        content.addSubview(cell->authorL_);
        content.addSubview(cell->iconIV_);
        content.addSubview(cell->timesL_);
        return {{cell}};
    }
};

namespace {
const InterfaceRegistration kRegistration("TopCell", &TopCellOutlets::build);
}

TopCell::TopCell() : TableViewCell(CellStyle::Default, kReuseIdentifier) {
    setBackgroundColor(Color::clear());
    contentView()->setBackgroundColor(Color::clear());
    // The loader lives and dies with the cell, so it may reach the cell's own views.
    picture_ = std::make_shared<RemoteImage>([this](const std::shared_ptr<const Image>& image) {
        // The constructor runs before the builder has made the views, hence the check.
        if (picIV_) picIV_->setImage(image);
    });
}

TopCell::~TopCell() = default;

std::shared_ptr<TopCell> TopCell::fromInterface(const std::shared_ptr<Responder>& owner) {
    auto cell = std::dynamic_pointer_cast<TopCell>(InterfaceBuilder::loadFirst("TopCell", owner));
    // When the interface gives nothing, or an object of another type, the row is built directly.
    // The static cast holds because build makes a TopCell.
    if (!cell) cell = std::static_pointer_cast<TopCell>(TopCellOutlets::build(owner).first());
    return cell;
}

void TopCell::initUI() {
    nameL_->setFont(Tools::fontWithHeitiMediumSize(18));
    authorL_->setFont(Tools::fontWithHeitiMediumSize(15));
}

void TopCell::configCellWith(const Video& video) {
    // A missing title or singer becomes an empty text; skipping it would leave the previous MV's
    // words on a reused row.
    nameL_->setText(video.title.value_or(""));
    authorL_->setText(video.singer.value_or(""));
    if (video.pic) {
        downloagImage(*video.pic);
    } else {
        // Without a picture the old load must be stopped too, or it would land over the
        // placeholder.
        picture_->cancel();
        picIV_->setImage(Image::named(kPlaceholder));
    }
}

void TopCell::downloagImage(const std::string& url) {
    // A reused row may still wait for the picture of the MV it showed before: that load goes
    // first, so it can never land over this one.
    picture_->cancel();
    if (auto image = RemoteImage::cachedImage(url, false)) {
        picIV_->setImage(image);
        return;
    }
    // Replaces the previous MV's picture straight away, so a reused row does not show it while the
    // new one loads, or after a load that fails.
    picIV_->setImage(Image::named(kPlaceholder));
    picture_->load(url);
}

} // namespace qelu
