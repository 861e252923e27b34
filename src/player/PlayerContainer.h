#pragma once
// The random-watch page's video area. It hosts the engine's movie-player view (always right
// under its backgroundView) and the loading animation, and while the page shows it is the
// engine's delegate: every report goes on to the page, with the played and buffered fractions
// of the MV added, the loading animation up from the lookup until play, pause or idle, and a
// toast for a failed lookup or a stream stalled without network.
//
// An MV without a usable stream is answered too (the engine would otherwise wait in its lookup
// state for good): the animation goes, a toast says the MV is skipped, and the page moves on.

#include "src/player/VideoPlayerDelegate.h"

#include "kit/ui/View.h"

#include <memory>

namespace kit::ui {
class ImageView;
class Responder;
} // namespace kit::ui

namespace qelu {

class PlayerLoadingView;

// Every operation is required.
class PlayerContainerDelegate {
public:
    virtual ~PlayerContainerDelegate() = default;
    // Seconds played over the MV's whole seconds; sent only for an MV of at least 1 s.
    virtual void obtainPlayTimePersent(float fraction) = 0;
    // Seconds buffered over the MV's exact length.
    virtual void obtainPlayableDurationPersent(float fraction) = 0;
    virtual void onPlayerEnterIdleState() = 0;
    virtual void onPlayerEnterGettingUrlState() = 0;
    virtual void onPlayerEnterLoadingState() = 0;
    virtual void onPlayerEnterPlayState() = 0;
    virtual void onPlayerEnterPauseState() = 0;
    virtual void onPlaybackTimeChange(double seconds) = 0;
    virtual void onPlayCacheDurationChange(double seconds) = 0;
    virtual void onFailGetPlayUrl(int type) = 0;
    virtual void onNetworkDisable() = 0;
    virtual void onVideoUnavailable() = 0;
};

class PlayerContainer : public kit::ui::View, public VideoPlayerDelegate {
public:
    static constexpr const char* kNibName = "PlayerContainer";

    explicit PlayerContainer(const kit::ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "PlayerContainer"; }
    // The first object of the interface "PlayerContainer".
    [[nodiscard]] static std::shared_ptr<PlayerContainer>
    fromInterface(const std::shared_ptr<kit::ui::Responder>& owner = nullptr);

    // Once, after the page loaded: the engine's delegate, which replays its state.
    void viewLoad();
    // Each time the page is about to show: the engine's view in place, then as viewLoad.
    void viewAppear();
    void showLoadingView();
    void removeLoadingView();

    [[nodiscard]] std::shared_ptr<PlayerContainerDelegate> playerContainerDelegate() const {
        return delegate_.lock();
    }
    void setPlayerContainerDelegate(std::weak_ptr<PlayerContainerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& backgroundView() const {
        return backgroundView_;
    }
    [[nodiscard]] const std::shared_ptr<PlayerLoadingView>& loadingView() const { return loadingView_; }

    // VideoPlayerDelegate: the engine's exit (the mobile-network prompt refused) and its finish
    // notice are left to the engine.
    [[nodiscard]] bool answers(Callback which) const override;
    void onPlayerEnterIdleState() override;
    void onPlayerEnterGettingUrlState() override;
    void onPlayerEnterLoadingState() override;
    void onPlayerEnterPlayState() override;
    void onPlayerEnterPauseState() override;
    void onPlaybackTimeChange(double seconds) override;
    void onPlayCacheDurationChange(double seconds) override;
    void onFailGetPlayUrl(int type) override;
    void onNetworkDisable() override;
    void onVideoUnavailable() override;

private:
    friend struct PlayerContainerOutlets;
    void becomeEngineDelegate();
    void placePlayerView();
    void toast(const char* key);

    std::shared_ptr<kit::ui::ImageView> backgroundView_;
    std::shared_ptr<PlayerLoadingView> loadingView_;
    std::weak_ptr<PlayerContainerDelegate> delegate_;
};

} // namespace qelu
