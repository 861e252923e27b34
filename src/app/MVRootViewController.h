#pragma once
// The window's root: a tab container with its bar hidden that holds the four pages (home,
// chart, categories, random watch). Pages switch only by horizontal swipes, which the pages
// report as "handleGesture"; the index wraps around. Over the pages it shows, as needed, the
// start-up no-network view, the first-run guide, the home page's first-use guide, the page
// indicator and the rating prompt, and it answers the update, log-in and rating prompts.
// Other areas reach it as MVRootViewController::shared().

#include "src/widgets/MyAlertView.h"

#include "kit/base/Value.h"
#include "kit/ui/Layer.h"
#include "kit/ui/TabBarController.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qelu {

class BootFigure;
class ImageLaucher;
class NavToolsLogic;
class NavUI;
class NavView;
class SearchLogic;

class MVRootViewController : public kit::ui::TabBarController,
                             public MyAlertDelegate,
                             public kit::ui::LayerAnimationDelegate {
public:
    static inline const kit::ui::Rect kNavUIFrame{429, 655, 165, 39};
    static inline const kit::ui::Rect kOverlayFrame{0, 0, 1024, 768};
    static constexpr kit::ui::Size kBootFigureContentSize{3072, 768};
    static constexpr int kRatingTag = 1003;
    static constexpr int kUpdateTag = 1001;
    static constexpr int kLoginTag = 1002;
    static constexpr std::int64_t kRatingLaunches = 20;
    static constexpr const char* kRatingMessage = "如果您喜欢我们的产品，请给个好评吧";

    MVRootViewController();
    ~MVRootViewController() override;
    [[nodiscard]] std::string className() const override { return "MVRootViewController"; }

    // The application delegate's root page controller, when it is one.
    [[nodiscard]] static std::shared_ptr<MVRootViewController> shared();

    // ---- Life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;
    void didRotateFromInterfaceOrientation(kit::ui::InterfaceOrientation from) override;
    void touchesEnded(const kit::ui::Touch& touch) override;

    // ---- Pages
    // Stores the wrapped index (below 0 → 3, 4 or more → 0) and selects that page; any open
    // song-list popup closes. Hides the container's own selection, which doesn't wrap.
    void setSelectedIndex(int index);
    [[nodiscard]] int currentIndex() const { return currentIndex_; }
    // A page swipe: user information {"direction": 2 next, 1 previous}; anything else
    // changes no page, but the indicator is still put back and the home-page guide tried.
    void handleGesture(const kit::Dictionary& userInfo);
    // 3 or 4: the landscape orientation that picks the swipe transition's direction.
    [[nodiscard]] int orientation() const { return orientation_; }

    // ---- Page indicator (the browsing pages call these while their lists scroll)
    void addNavView();
    void removeNavView();

    // ---- Main menu
    void showNavTool();
    void hideNavTool();
    void enterBackground();

    // ---- The no-network view's buttons
    void gotoOffline();
    void fresh();

    // ---- Prompts, guides and overlays
    void clickAlert(MyAlertView& alertView, int type) override;
    void showHaoping();
    void showBootFigure();
    void showRootViewController();
    void showNavView();

    void animationDidStop(kit::ui::LayerAnimation& animation, bool finished) override;

    // ---- Parts, for the areas that work with the root
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& noNetWorkView() const { return noNetWorkView_; }
    [[nodiscard]] const std::shared_ptr<NavUI>& navUI() const { return navUI_; }
    [[nodiscard]] const std::shared_ptr<NavView>& navView() const { return navView_; }
    [[nodiscard]] const std::shared_ptr<BootFigure>& bootFigure() const { return bootFigure_; }
    [[nodiscard]] const std::shared_ptr<ImageLaucher>& imageLaucher() const { return imageLaucher_; }
    // The search toolbar's logic while the pages are on top.
    [[nodiscard]] const std::shared_ptr<SearchLogic>& searchLogic() const { return searchLogic_; }
    [[nodiscard]] const std::shared_ptr<NavToolsLogic>& navToolsLogic() const { return navToolsLogic_; }

private:
    [[nodiscard]] std::shared_ptr<MVRootViewController> self();
    void observe(const char* name, void (MVRootViewController::*handler)());
    void stopObserving();
    static int landscapeOrientation();

    int currentIndex_ = 0;
    int orientation_ = 4;
    std::shared_ptr<SearchLogic> searchLogic_;
    std::shared_ptr<NavToolsLogic> navToolsLogic_;
    std::shared_ptr<kit::ui::View> noNetWorkView_;
    std::shared_ptr<NavUI> navUI_;
    std::shared_ptr<NavView> navView_;
    std::shared_ptr<BootFigure> bootFigure_;
    std::shared_ptr<ImageLaucher> imageLaucher_;
    std::vector<std::uint64_t> observers_;
};

} // namespace qelu
