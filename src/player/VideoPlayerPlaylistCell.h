#pragma once
// One row of the player's queue panel: the MV's picture, its title, and the now-playing mark.

#include "kit/ui/TableView.h"

#include <memory>
#include <string>

namespace kit::ui {
class ImageView;
class Label;
} // namespace kit::ui

namespace qelu {

class RemoteImage;

class VideoPlayerPlaylistCell : public kit::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "VideoPlayerPlaylistCell";
    static constexpr double kHeight = 89;

    VideoPlayerPlaylistCell();
    ~VideoPlayerPlaylistCell() override;
    [[nodiscard]] std::string className() const override { return "VideoPlayerPlaylistCell"; }

    // The title and the picture URL of an MV; the placeholder shows until loadPicture.
    void show(const std::string& title, const std::string& pictureUrl);
    // Fetches the picture shown by `show` (once per URL; an empty URL keeps the placeholder).
    void loadPicture();
    void setIsPresent(bool present);
    [[nodiscard]] bool isPresent() const;
    void prepareForReuse() override;

    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& thumbView() const { return thumbView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& nameLabel() const { return nameLabel_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& presentView() const { return presentView_; }

private:
    std::shared_ptr<kit::ui::ImageView> thumbView_;
    std::shared_ptr<kit::ui::Label> nameLabel_;
    std::shared_ptr<kit::ui::ImageView> presentView_;
    std::shared_ptr<RemoteImage> picture_;
    std::string pictureUrl_;
    bool pictureAsked_ = false;
};

} // namespace qelu
