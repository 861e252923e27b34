#pragma once
// The full-screen player's top bar: back, the scrolling title of the playing MV, download,
// share and the button that slides the queue panel in and out.
// The download button hands the playing MV to the download engine; it takes no touches while
// the loading animation shows, and none at all for an MV that is already downloaded.

#include "kit/ui/View.h"

#include <memory>

namespace kit::ui {
class Button;
}

namespace qelu {

class AutoScrollLabel;
class VideoPlayerPanelDelegate;
class VideoPlayerPlaylistPanel;

class VideoPlayerTopPanel : public kit::ui::View {
public:
    static constexpr double kHeight = 60;

    explicit VideoPlayerTopPanel(const kit::ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "VideoPlayerTopPanel"; }
    // Makes the bar with its buttons and title, actions wired to itself.
    [[nodiscard]] static std::shared_ptr<VideoPlayerTopPanel> make();

    void viewDidLoad();
    void viewDidUnload() {}
    // The title of the playing MV; the download button's look by the loading animation.
    void updateUI();
    // Yes while the loading animation shows: the button takes no touches. A downloaded MV's
    // button never does.
    void setDownloadButtonStatus(bool loading);
    // A bar moved off the top forgets the queue button's pressed look.
    void setFrame(const kit::ui::Rect& frame) override;

    void backButtonPressed();
    void downloadButtonPressed();
    void shareButtonPressed();
    void playlistButtonPressed();
    void playlistButtonTouchDown();

    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& backButton() const { return backButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& downloadButton() const { return downloadButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& shareButton() const { return shareButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& playlistButton() const { return playlistButton_; }
    [[nodiscard]] const std::shared_ptr<AutoScrollLabel>& titleLabel() const { return titleLabel_; }
    void setDelegate(std::weak_ptr<VideoPlayerPanelDelegate> delegate) { delegate_ = std::move(delegate); }
    void setPlaylistPanel(std::weak_ptr<VideoPlayerPlaylistPanel> panel) {
        playlistPanel_ = std::move(panel);
    }

private:
    std::shared_ptr<kit::ui::Button> backButton_;
    std::shared_ptr<kit::ui::Button> downloadButton_;
    std::shared_ptr<kit::ui::Button> shareButton_;
    std::shared_ptr<kit::ui::Button> playlistButton_;
    std::shared_ptr<AutoScrollLabel> titleLabel_;
    std::weak_ptr<VideoPlayerPanelDelegate> delegate_;
    std::weak_ptr<VideoPlayerPlaylistPanel> playlistPanel_;
};

} // namespace qelu
