#pragma once
// One row of the offline cache screen, made from the interface "OfflineCell": the MV's
// picture and title, then either the download group (progress bar, percentage, size and the
// pause/resume button) or the finished group (singer, running time, size, a play mark over
// the picture). In the table's edit mode a check picture slides in at the left edge; a row
// opened by a swipe (delete) shows none.

#include "kit/ui/TableView.h"

#include <memory>
#include <string>

namespace kit::ui {
class Button;
class ImageView;
class Label;
class Slider;
} // namespace kit::ui

namespace qelu {

class RemoteImage;

class OfflineCell : public kit::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "OfflineCell";
    static constexpr const char* kPlaceholder = "list_pic";
    static constexpr double kRowHeight = 101;
    // Where the check picture's centre stands in edit mode.
    static constexpr double kCheckCenterX = 16.5;
    static constexpr double kCheckMoveSeconds = 0.3;
    // How far edit mode moves the row's content right, clear of the check picture.
    static constexpr double kEditingIndent = 38;

    OfflineCell();
    ~OfflineCell() override;
    [[nodiscard]] std::string className() const override { return "OfflineCell"; }

    // A cell from the interface "OfflineCell" (its actions go to `owner`, the screen).
    [[nodiscard]] static std::shared_ptr<OfflineCell>
    fromInterface(const std::shared_ptr<kit::ui::Responder>& owner);

    // The progress bar's pictures and range (0 to 100, at 100 until the caller sets it).
    void initSlider();
    // The check picture: marked or not.
    void setChecked(bool checked);
    // Whether edit mode may show the check picture (off while a swipe offers the delete).
    void setShowCustomDeleteIcon(bool show) { showCustomDeleteIcon_ = show; }
    void setEditing(bool on, bool animated) override;
    void layoutSubviews() override;

    // The picture at `url`: at once when cached, else loaded over the placeholder.
    void showPicture(const std::string& url);
    // The placeholder only (a record without a picture, or a row that is not on screen).
    void showPlaceholder();

    [[nodiscard]] bool isChecked() const { return checked_; }
    [[nodiscard]] bool showCustomDeleteIcon() const { return showCustomDeleteIcon_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& checkImageView() const {
        return checkImageView_;
    }

    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& pic() const { return pic_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& title() const { return title_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& progress() const { return progress_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& fileSizeLabel() const { return fileSizeLabel_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Slider>& slider() const { return slider_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& stateButton() const { return stateButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& stateLabel() const { return stateLabel_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& downloadingView() const { return downloadingView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& downloadedView() const { return downloadedView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& singerLabel() const { return singerLabel_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& durationLabel() const { return durationLabel_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& sizeLabel() const { return sizeLabel_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& playIconView() const { return playIconView_; }

private:
    friend struct OfflineCellOutlets;
    void setCheckImageViewCenter(kit::ui::Point center, double alpha, bool animated);

    std::shared_ptr<kit::ui::ImageView> pic_;
    std::shared_ptr<kit::ui::Label> title_;
    std::shared_ptr<kit::ui::Label> progress_;
    std::shared_ptr<kit::ui::Label> fileSizeLabel_;
    std::shared_ptr<kit::ui::Slider> slider_;
    std::shared_ptr<kit::ui::Button> stateButton_;
    std::shared_ptr<kit::ui::Label> stateLabel_;
    std::shared_ptr<kit::ui::View> downloadingView_;
    std::shared_ptr<kit::ui::View> downloadedView_;
    std::shared_ptr<kit::ui::Label> singerLabel_;
    std::shared_ptr<kit::ui::Label> durationLabel_;
    std::shared_ptr<kit::ui::Label> sizeLabel_;
    std::shared_ptr<kit::ui::ImageView> playIconView_;
    std::shared_ptr<kit::ui::ImageView> checkImageView_;
    std::shared_ptr<RemoteImage> picture_;
    bool checked_ = false;
    bool showCustomDeleteIcon_ = true;
};

} // namespace qelu
