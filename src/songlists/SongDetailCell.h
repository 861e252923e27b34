#pragma once
// The track row of the song-list page and the play-history page: the MV's thumbnail (a play
// button over it), title, singer, style and running time on a dark or light strip, and in edit
// mode a check box at the left that pushes the strip aside.

#include "src/model/Video.h"

#include "kit/ui/Control.h"
#include "kit/ui/TableView.h"

#include <memory>
#include <string>

namespace kit::ui {
class Button;
class ImageView;
class Label;
} // namespace kit::ui

namespace qelu {

class RemoteImage;

class SongDetailCell : public kit::ui::TableViewCell {
public:
    static constexpr double kEditOffset = 44;
    static constexpr const char* kUnknown = "未知";

    explicit SongDetailCell(const std::string& reuseIdentifier);
    ~SongDetailCell() override;
    [[nodiscard]] std::string className() const override { return "SongDetailCell"; }

    // The cell, its thumbnail and its check box carry the row.
    void setTag(int tag);
    // Odd rows are dark.
    void setBGDrak(bool dark);
    // Touch-up-inside of the thumbnail, and of the check box (besides its own toggle).
    void addTarget(std::weak_ptr<const void> owner, kit::ui::Control::Action playAction);
    void addSelectedTarget(std::weak_ptr<const void> owner, kit::ui::Control::Action selectedAction);
    void setWithVideo(const Video& video);
    void setName(const Text& name, const Text& singer, const Text& style, const std::string& duration);
    void setImageWithURL(const std::string& url);
    void setIsEdit(bool edit);
    [[nodiscard]] bool isEdit() const { return isEdit_; }
    void setCheckBoxSelected(bool selected);
    [[nodiscard]] bool isCheckBoxSelected() const;

    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& bgView() const { return bgView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& thumbButton() const { return thumbButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& checkButton() const { return checkButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& nameLabel() const { return nameLabel_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& singerLabel() const { return singerLabel_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& styleLabel() const { return styleLabel_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& durationLabel() const { return durationLabel_; }

private:
    std::shared_ptr<kit::ui::ImageView> bgView_;
    std::shared_ptr<kit::ui::Button> thumbButton_;
    std::shared_ptr<kit::ui::Button> checkButton_;
    std::shared_ptr<kit::ui::Label> nameLabel_, singerLabel_, styleLabel_, durationLabel_;
    std::shared_ptr<RemoteImage> thumb_;
    std::string thumbUrl_;
    bool isEdit_ = false;
};

} // namespace qelu
