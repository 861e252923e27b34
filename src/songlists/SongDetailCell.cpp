/*
 * Lays out one track row and keeps it right while a table reuses it. The constructor builds all
 * subviews once and gives the check box its own toggle; after that a page calls the setters for
 * each row shown, and they overwrite what the previous row left. Texts go straight into the
 * labels, while the picture arrives later through a RemoteImage that writes to the thumbnail
 * button. The tag copied onto both buttons is how touch handlers find the row.
 */
#include "src/songlists/SongDetailCell.h"

#include "src/browse/RemoteImage.h"
#include "src/protocol/Tools.h"
#include "src/widgets/ControlsUtil.h"

#include "kit/base/Text.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace qelu {

using namespace kit::ui;

namespace {

// On a row 1009 wide; all but the check box lie on the strip.
const Rect kBgFrame{7, 0, 1009, 97};
const Rect kThumbFrame{8, 8, 131, 79};
const Rect kNameFrame{151, 38, 298, 21};
const Rect kSingerFrame{454, 38, 267, 21};
const Rect kStyleFrame{725, 38, 144, 21};
const Rect kDurationFrame{872, 38, 138, 21};
// Measured on the content view, not on the strip: the box spans x 9 to 32, which is clear of the
// strip only once setIsEdit has moved that to kEditOffset.
const Rect kCheckFrame{9, 37, 23, 23};
const Color kTextColor = Color::rgb255(194, 172, 151);
constexpr double kFontSize = 18;
constexpr const char* kDark = "playrecord_list_dark";
constexpr const char* kLight = "playrecord_list_light";
constexpr const char* kPlaceholder = "list_pic";

std::shared_ptr<Label> makeLabel(const Rect& frame, TextAlignment alignment) {
    auto label = ControlsUtil::labelWithFrame(frame, "", kTextColor, Tools::fontWithHeitiMediumSize(kFontSize),
                                              Color::clear());
    label->setTextAlignment(alignment);
    return label;
}

// An absent text and an empty one both show kUnknown. The title doesn't pass through here: setName
// leaves it blank when absent.
std::string orUnknown(const Text& text) {
    return text && !text->empty() ? *text : std::string(SongDetailCell::kUnknown);
}

} // namespace

SongDetailCell::SongDetailCell(const std::string& reuseIdentifier)
    : TableViewCell(CellStyle::Default, reuseIdentifier) {
    setBackgroundColor(Color::clear());
    contentView()->setBackgroundColor(Color::clear());
    selectionStyle = CellSelectionStyle::None;

    bgView_ = std::make_shared<ImageView>(kBgFrame);
    // The thumbnail button is a child of this image view, so the view has to take touches for the
    // button to get them.
    bgView_->setUserInteractionEnabled(true);
    bgView_->setImage(Image::named(kDark));
    contentView()->addSubview(bgView_);

    thumbButton_ = ControlsUtil::buttonWithFrameImage(kThumbFrame, Image::named("list_pic_icon_paly_normal"),
                                                      Image::named("list_pic_icon_paly_pressed"), {}, nullptr);
    thumbButton_->setBackgroundImage(Image::named(kPlaceholder));
    bgView_->addSubview(thumbButton_);

    nameLabel_ = makeLabel(kNameFrame, TextAlignment::Left);
    singerLabel_ = makeLabel(kSingerFrame, TextAlignment::Center);
    styleLabel_ = makeLabel(kStyleFrame, TextAlignment::Center);
    durationLabel_ = makeLabel(kDurationFrame, TextAlignment::Center);
    for (const auto& label : {nameLabel_, singerLabel_, styleLabel_, durationLabel_})
        bgView_->addSubview(label);

    checkButton_ = Button::buttonWithType(ButtonType::Custom);
    checkButton_->setFrame(kCheckFrame);
    checkButton_->setImage(Image::named("songlist_select_normal"));
    checkButton_->setImage(Image::named("songlist_select_pressed"), ControlStateHighlighted);
    checkButton_->setBackgroundImage(Image::named("songlist_select_pressed"), ControlStateSelected);
    checkButton_->setHidden(true);
    // The box flips itself on a touch, so a handler added through addSelectedTarget updates only
    // its own data and must not set the box again.
    checkButton_->addAction(ControlEventTouchUpInside,
                            [](Control& sender, const Touch*) { sender.setSelected(!sender.isSelected()); });
    contentView()->addSubview(checkButton_);

    // The picture can arrive after the cell is gone, so the callback holds the button weakly. A
    // null image is ignored and leaves the placeholder in place.
    std::weak_ptr<Button> thumb = thumbButton_;
    thumb_ = std::make_shared<RemoteImage>(
        [thumb](const std::shared_ptr<const Image>& image) {
            if (auto b = thumb.lock(); b && image) b->setBackgroundImage(image);
        },
        kThumbFrame.size);
}

SongDetailCell::~SongDetailCell() = default;

// Handlers receive the touched button as sender and read its tag as the row, so a reused cell
// needs this call before it is shown for another row.
void SongDetailCell::setTag(int tag) {
    View::setTag(tag);
    thumbButton_->setTag(tag);
    checkButton_->setTag(tag);
}

void SongDetailCell::setBGDrak(bool dark) {
    bgView_->setImage(Image::named(dark ? kDark : kLight));
}

void SongDetailCell::addTarget(std::weak_ptr<const void> owner, Control::Action playAction) {
    thumbButton_->addTarget(std::move(owner), "playAction", std::move(playAction), ControlEventTouchUpInside);
}

void SongDetailCell::addSelectedTarget(std::weak_ptr<const void> owner, Control::Action selectedAction) {
    checkButton_->addTarget(std::move(owner), "selectedAction", std::move(selectedAction),
                            ControlEventTouchUpInside);
}

void SongDetailCell::setWithVideo(const Video& video) {
    // The duration is text in milliseconds: "215000" becomes 215 seconds before formatting.
    // Without one the row shows the time for 0.
    const double ms = video.duration ? kit::text::doubleValue(*video.duration) : 0;
    setName(video.title, video.singer, video.style, Tools::formatTime(Tools::wholeSeconds(ms / 1000)));
    setImageWithURL(video.bpic.value_or(""));
}

void SongDetailCell::setName(const Text& name, const Text& singer, const Text& style,
                             const std::string& duration) {
    nameLabel_->setText(name.value_or(""));
    singerLabel_->setText(orUnknown(singer));
    styleLabel_->setText(orUnknown(style));
    durationLabel_->setText(duration);
}

void SongDetailCell::setImageWithURL(const std::string& url) {
    // Setting the same address again keeps the picture already there, so reloading the table
    // doesn't make thumbnails flicker or load twice.
    if (url == thumbUrl_) return;
    thumbUrl_ = url;
    // A reused row never keeps the previous MV's picture, even while the new one loads.
    thumb_->cancel();
    thumbButton_->setBackgroundImage(Image::named(kPlaceholder));
    if (!url.empty()) thumb_->load(url);
}

void SongDetailCell::setIsEdit(bool edit) {
    isEdit_ = edit;
    checkButton_->setHidden(!edit);
    // Starting from kBgFrame each time keeps repeated calls from adding up: x is 7 or 44, nothing
    // else. The thumbnail and the labels are children of the strip and move with it.
    Rect frame = kBgFrame;
    if (edit) frame.origin.x = kEditOffset;
    bgView_->setFrame(frame);
}

void SongDetailCell::setCheckBoxSelected(bool selected) {
    checkButton_->setSelected(selected);
}

bool SongDetailCell::isCheckBoxSelected() const {
    return checkButton_->isSelected();
}

} // namespace qelu
