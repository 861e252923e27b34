#pragma once
// The queue panel at the right edge of the full-screen player. The screen slides it in and
// out; `showing` says the listener wants it in, so it comes back with the other panels.
//
// SEAM(top and queue panels issue): the table of the queue's MVs, its focus on the playing
// row and its page requests on scrolling land with the panels' own issue.

#include "kit/ui/View.h"

#include <memory>

namespace qelu {

class VideoPlayerPanelDelegate;

class VideoPlayerPlaylistPanel : public kit::ui::View {
public:
    static constexpr double kWidth = 300;

    explicit VideoPlayerPlaylistPanel(const kit::ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "VideoPlayerPlaylistPanel"; }

    void viewDidLoad() {}
    void viewDidUnload() {}
    // Marks and scrolls to the playing row.
    void updateFocus() {}

    [[nodiscard]] bool showing() const { return showing_; }
    void setShowing(bool on) { showing_ = on; }
    void setDelegate(std::weak_ptr<VideoPlayerPanelDelegate> delegate) { delegate_ = std::move(delegate); }

private:
    bool showing_ = false;
    std::weak_ptr<VideoPlayerPanelDelegate> delegate_;
};

} // namespace qelu
