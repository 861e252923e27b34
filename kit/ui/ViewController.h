#pragma once
// View controllers: the view made on first access, the life-cycle hooks, modal presentation
// and child controllers. A full-screen modal takes the presenting view out of the window once
// it is up and puts it back when dismissed, so the window's first subview is always the
// screen on top.

#include "kit/ui/Responder.h"
#include "kit/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit::ui {

class Window;

enum class InterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };
enum InterfaceOrientationMask : unsigned {
    InterfaceOrientationMaskPortrait = 1 << 1,
    InterfaceOrientationMaskLandscapeRight = 1 << 3,
    InterfaceOrientationMaskLandscapeLeft = 1 << 4,
    InterfaceOrientationMaskLandscape = (1 << 3) | (1 << 4),
};

class ViewController : public Responder {
public:
    // `nibName` names a registered interface builder that makes the view (empty: loadView).
    explicit ViewController(std::string nibName = {});
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    [[nodiscard]] virtual std::string className() const { return "ViewController"; }
    [[nodiscard]] const std::string& nibName() const { return nibName_; }
    [[nodiscard]] std::shared_ptr<ViewController> sharedFromThis() {
        return std::static_pointer_cast<ViewController>(shared_from_this());
    }

    // Loads the view on first access: loadView, then viewDidLoad.
    [[nodiscard]] std::shared_ptr<View> view();
    [[nodiscard]] bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view);

    // The default builds the registered interface named nibName() with this controller as
    // owner, else a plain 1024 x 768 view.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void viewDidUnload() {}
    virtual void didReceiveMemoryWarning() {}

    // Landscape only.
    [[nodiscard]] virtual unsigned supportedInterfaceOrientations() const { return InterfaceOrientationMaskLandscape; }
    [[nodiscard]] virtual bool shouldAutorotate() const { return true; }
    [[nodiscard]] virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) const {
        return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
    }
    [[nodiscard]] InterfaceOrientation interfaceOrientation() const;
    virtual void willRotateToInterfaceOrientation(InterfaceOrientation, double /*duration*/) {}
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation) {}

    [[nodiscard]] const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }

    // Modal presentation (full screen). Presenting while something is already presented here
    // does nothing, as on the platform.
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    // Whether presentViewController from here would present now: nothing is up, on its way up
    // or on its way down over this screen's root. Screens ask before preparing what they'd show.
    [[nodiscard]] bool canPresentNow() const;
    // On a presented controller: its presenter dismisses it. On a presenter: dismisses
    // everything presented above it.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    [[nodiscard]] std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    [[nodiscard]] std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
    [[nodiscard]] bool isBeingPresented() const { return beingPresented_; }
    [[nodiscard]] bool isBeingDismissed() const { return beingDismissed_; }
    // How long the slide of an animated presentation takes.
    static constexpr double kPresentationDuration = 0.4;

    // Children.
    void addChildViewController(std::shared_ptr<ViewController> child);
    void removeFromParentViewController();
    [[nodiscard]] const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    [[nodiscard]] ViewController* parentViewController() const { return parent_; }
    virtual void willMoveToParentViewController(ViewController* /*parent*/) {}
    virtual void didMoveToParentViewController(ViewController* /*parent*/) {}

    // Appearance: calls the hooks here and forwards them to the children whose views are shown.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    [[nodiscard]] bool isAppeared() const { return appearState_ == 2; }

    [[nodiscard]] Responder* nextResponder() const override;

protected:
    // Which children get appearance calls with this controller (default: those whose view lies
    // in this controller's view).
    [[nodiscard]] virtual std::vector<std::shared_ptr<ViewController>> appearanceChildren() const;

private:
    friend class Window;
    std::string nibName_;
    std::string title_;
    std::shared_ptr<View> view_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    std::vector<std::shared_ptr<ViewController>> children_;
    ViewController* parent_ = nullptr;
    bool loading_ = false;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    int appearState_ = 0; // 0 gone, 1 appearing, 2 shown, 3 disappearing
    bool pendingAppearing_ = false;
};

} // namespace kit::ui
