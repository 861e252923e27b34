#pragma once
// What the full-screen player's panels ask of the screen that hosts them: the popups, the
// loading animation, the panels' auto-hide and the exit. The screen answers every one.

#include <memory>

namespace kit::ui {
class View;
}

namespace qelu {

class VideoPlayerPanelDelegate {
public:
    virtual ~VideoPlayerPanelDelegate() = default;

    virtual void exit() = 0;
    // Re-arms the 5 s hide of the panels.
    virtual void autoHideControlPanel() = 0;
    // Drops the pending hide (the progress slider's drag).
    virtual void cancelHideControlPanel() = 0;
    virtual void showLoadingView() = 0;
    virtual void endLoading() = 0;
    virtual void addPlayerView() = 0;
    virtual void enterPlayState() = 0;
    virtual void enterPauseState() = 0;
    // The popups, placed at the pressed button's x.
    virtual void showQualityView(double buttonX) = 0;
    virtual void showPlayModeView(double buttonX) = 0;
    virtual void showMoodSelectView() = 0;
    virtual void showSongListView() = 0;
    virtual void resetFloatView() = 0;
    virtual void clickCollect() = 0;
    virtual void showShareView() = 0;
    virtual void showPlaylistPanel() = 0;
    virtual void hidePlaylistPanel() = 0;
    [[nodiscard]] virtual bool isLoadingViewShown() const = 0;
    // The screen's view (toasts go there).
    [[nodiscard]] virtual std::shared_ptr<kit::ui::View> panelHostView() = 0;
};

} // namespace qelu
