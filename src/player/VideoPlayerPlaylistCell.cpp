/*
 * Lays out one queue row at fixed frames and keeps its picture in step with the MV it stands for.
 * show() only records the URL and puts the placeholder back, while loadPicture() starts the fetch,
 * so a table can fill rows off screen without loading anything. The remembered URL and the asked
 * flag work together: repeated calls for an unchanged URL start one fetch.
 */
#include "src/player/VideoPlayerPlaylistCell.h"

#include "src/browse/RemoteImage.h"

#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace qelu {

using namespace kit::ui;

namespace {
// A 16:10 picture on the left, the title beside it, the mark under the title.
const Rect kThumbFrame{12, 9.5, 112, 70};
// The picture ends at 12 + 112 = 124, so the text column starts 10 further right.
const Rect kNameFrame{134, 10, 154, 46};
const Rect kPresentFrame{134, 60, 18, 18};
constexpr const char* kPlaceholder = "home_pic4";
} // namespace

VideoPlayerPlaylistCell::VideoPlayerPlaylistCell() : TableViewCell(CellStyle::Default, kReuseIdentifier) {
    selectionStyle = CellSelectionStyle::None;
    setBackgroundColor(Color::clear());
    contentView()->setBackgroundColor(Color::clear());

    thumbView_ = std::make_shared<ImageView>(kThumbFrame);
    thumbView_->setContentMode(ContentMode::ScaleAspectFill);
    thumbView_->setClipsToBounds(true);
    thumbView_->setImage(Image::named(kPlaceholder));
    nameLabel_ = std::make_shared<Label>(kNameFrame);
    nameLabel_->setFont(Font::systemFont(15));
    nameLabel_->setTextColor(Color::rgb255(232, 227, 211));
    nameLabel_->setNumberOfLines(2);
    presentView_ = std::make_shared<ImageView>(kPresentFrame);
    presentView_->setImage(Image::named("movie_list_playing"));
    presentView_->setHidden(true);
    contentView()->addSubview(thumbView_);
    contentView()->addSubview(nameLabel_);
    contentView()->addSubview(presentView_);

    // The callback holds the view weakly, so a picture that arrives after the row is gone is
    // dropped.
    std::weak_ptr<ImageView> thumb = thumbView_;
    picture_ = std::make_shared<RemoteImage>(
        [thumb](const std::shared_ptr<const Image>& image) {
            if (auto view = thumb.lock()) view->setImage(image);
        },
        kThumbFrame.size);
}

VideoPlayerPlaylistCell::~VideoPlayerPlaylistCell() = default;

void VideoPlayerPlaylistCell::show(const std::string& title, const std::string& pictureUrl) {
    nameLabel_->setText(title);
    // An unchanged URL keeps the loaded picture and the asked flag, so a table reload neither
    // flashes the placeholder nor fetches again.
    if (pictureUrl == pictureUrl_) return;
    pictureUrl_ = pictureUrl;
    pictureAsked_ = false;
    // A reused row never keeps the previous MV's picture, even while the new one loads.
    picture_->cancel();
    thumbView_->setImage(Image::named(kPlaceholder));
}

void VideoPlayerPlaylistCell::loadPicture() {
    if (pictureAsked_ || pictureUrl_.empty()) return;
    pictureAsked_ = true;
    picture_->load(pictureUrl_);
}

void VideoPlayerPlaylistCell::setIsPresent(bool present) {
    presentView_->setHidden(!present);
}

bool VideoPlayerPlaylistCell::isPresent() const {
    return !presentView_->isHidden();
}

// Leaves the picture alone: show() compares URLs and clears it only for a different one.
void VideoPlayerPlaylistCell::prepareForReuse() {
    setIsPresent(false);
}

} // namespace qelu
