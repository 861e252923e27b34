/*
 * Checks when view controllers load their views and in which order they hear that they appear and
 * disappear. A Recorder writes each of these calls into a log shared by all controllers of a test,
 * so one comparison covers the interleaving between them. Presentations and dismissals are
 * started, the manual clock is advanced past their animation, and then the log and the window's
 * subviews are compared. The log is cleared after the setup steps, so that just the transition
 * under test remains in it.
 */
#include "tests/support/UiTestSupport.h"

#include <algorithm>

#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/ViewController.h"

using namespace kit::ui;
using kit::ui::testing::UiTest;

namespace {
// Holds the log by reference, so the log has to be declared before the controllers and outlive
// them. In the initialiser list the names in parentheses are the parameters, not the members of
// the same name.
struct Recorder : ViewController {
    Recorder(std::string name, std::vector<std::string>& log, std::string nib = {})
        : ViewController(std::move(nib)), name(std::move(name)), log(log) {}
    std::string name;
    std::vector<std::string>& log;
    std::shared_ptr<Label> titleOutlet;
    void viewDidLoad() override { log.push_back(name + ":load"); }
    void viewWillAppear(bool) override { log.push_back(name + ":willAppear"); }
    void viewDidAppear(bool) override { log.push_back(name + ":didAppear"); }
    void viewWillDisappear(bool) override { log.push_back(name + ":willDisappear"); }
    void viewDidDisappear(bool) override { log.push_back(name + ":didDisappear"); }
};
} // namespace

class ViewControllerTest : public UiTest {};

TEST_F(ViewControllerTest, ViewLoadsOnFirstAccessFromItsInterface) {
    InterfaceBuilder::registerFor<Recorder>("RecorderScreen", [](const std::shared_ptr<Recorder>& owner) {
        auto root = std::make_shared<View>(Rect(0, 0, 1024, 768));
        auto title = std::make_shared<Label>(Rect(10, 10, 300, 30));
        title->setTag(11);
        root->addSubview(title);
        // The builder may be called without an owner, so the outlet is set just when there is one
        // to receive it.
        if (owner) owner->titleOutlet = title;
        return InterfaceObjects{{root}};
    });
    std::vector<std::string> log;
    auto vc = std::make_shared<Recorder>("A", log, "RecorderScreen");
    // Constructing the controller must not build the view; the first call of view() does, and the
    // log then holds a single load.
    EXPECT_FALSE(vc->isViewLoaded());
    auto v = vc->view();
    EXPECT_EQ(log, std::vector<std::string>{"A:load"});
    ASSERT_TRUE(vc->titleOutlet);
    EXPECT_EQ(v->viewWithTag(11), vc->titleOutlet);
    EXPECT_EQ(v->viewController(), vc.get());
}

TEST_F(ViewControllerTest, FullScreenModalReplacesTheFirstSubviewWhileUp) {
    std::vector<std::string> log;
    auto root = std::make_shared<Recorder>("root", log);
    window->setRootViewController(root);
    auto modal = std::make_shared<Recorder>("modal", log);
    bool presented = false;
    log.clear();
    root->presentViewController(modal, true, [&] { presented = true; });
    // The completion belongs to the end of the animation, and the clock has not moved yet.
    EXPECT_FALSE(presented);
    advance(ViewController::kPresentationDuration + 0.01);
    EXPECT_TRUE(presented);
    // The modal loads first, then both sides hear "will" before either hears "did", the one
    // leaving ahead of the one arriving.
    EXPECT_EQ(log, (std::vector<std::string>{"modal:load", "root:willDisappear", "modal:willAppear",
                                             "root:didDisappear", "modal:didAppear"}));
    ASSERT_FALSE(window->subviews().empty());
    EXPECT_EQ(window->subviews()[0], modal->view());
    // The presenter's view is taken out of the tree while covered, not just hidden behind the
    // modal.
    EXPECT_EQ(root->view()->superview(), nullptr);
    EXPECT_EQ(modal->presentingViewController(), root);

    // Presenting again while up does nothing.
    auto other = std::make_shared<Recorder>("other", log);
    root->presentViewController(other, false);
    EXPECT_EQ(root->presentedViewController(), modal);

    log.clear();
    bool dismissed = false;
    // Called on the modal itself, which has to find its presenter and put that view back as the
    // window's first subview.
    modal->dismissViewController(true, [&] { dismissed = true; });
    advance(1);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(log, (std::vector<std::string>{"modal:willDisappear", "root:willAppear", "modal:didDisappear",
                                             "root:didAppear"}));
    EXPECT_EQ(window->subviews()[0], root->view());
    EXPECT_EQ(modal->view()->superview(), nullptr);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(ViewControllerTest, ADismissalDuringThePresentationLeavesThePresenterShowingWhateverTheTiming) {
    // Eight delays, each with an animated and an immediate dismissal, make 16 runs. With 0.0 the
    // dismissal comes before the clock has moved at all; the longer ones let more of the
    // presentation pass first.
    for (double delay : {0.0, 0.05, 0.1, 0.2, 0.3, 0.39, 0.4, 0.5}) {
        for (bool animatedDismissal : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "back after " << delay << " s, animated " << animatedDismissal);
            std::vector<std::string> log;
            auto root = std::make_shared<Recorder>("root", log);
            window->setRootViewController(root);
            auto modal = std::make_shared<Recorder>("modal", log);
            root->presentViewController(modal, true);
            advance(delay);
            modal->dismissViewController(animatedDismissal);
            advance(1);
            // Exactly one subview may remain, so nothing used during either transition is left in
            // the window.
            ASSERT_EQ(window->subviews().size(), 1u);
            EXPECT_EQ(window->subviews()[0], root->view());
            EXPECT_EQ(modal->view()->superview(), nullptr);
            EXPECT_EQ(root->presentedViewController(), nullptr);
            EXPECT_FALSE(modal->isBeingPresented());
            EXPECT_FALSE(modal->isBeingDismissed());
            // Each side's transitions end in pairs, the root's last word being that it appeared.
            EXPECT_EQ(std::count(log.begin(), log.end(), "root:willAppear"),
                      std::count(log.begin(), log.end(), "root:didAppear"));
            EXPECT_EQ(log.back(), "root:didAppear");
            // The window outlives this pass but the log does not. A root still attached would
            // write its next appearance call into a destroyed log.
            window->setRootViewController(nullptr);
        }
    }
}

TEST_F(ViewControllerTest, TabControllerForwardsAppearanceToTheSelectedPage) {
    std::vector<std::string> log;
    auto tabs = std::make_shared<TabBarController>();
    auto p0 = std::make_shared<Recorder>("p0", log), p1 = std::make_shared<Recorder>("p1", log);
    tabs->setViewControllers({p0, p1});
    window->setRootViewController(tabs);
    // The 768-point height is split into 719 for the page and 49 for the bar.
    EXPECT_EQ(tabs->view()->subviews()[0]->frame(), Rect(0, 0, 1024, 719));
    EXPECT_EQ(tabs->view()->subviews()[1]->frame(), Rect(0, 719, 1024, 49));
    tabs->tabBar()->setHidden(true);
    // Hiding the bar does not give its 49 points to the page.
    EXPECT_EQ(tabs->contentView()->frame(), Rect(0, 0, 1024, 719));
    log.clear();
    tabs->setSelectedIndex(1);
    // The second page loads just now, on being selected, and the pair then follows the same order
    // as a modal presentation.
    EXPECT_EQ(log, (std::vector<std::string>{"p1:load", "p0:willDisappear", "p1:willAppear", "p0:didDisappear",
                                             "p1:didAppear"}));
    // A modal over the root covers the selected page too.
    log.clear();
    auto modal = std::make_shared<Recorder>("modal", log);
    // Without animation the whole sequence is in the log when the call returns, so the clock is
    // not advanced.
    p1->presentViewController(modal, false);
    EXPECT_EQ(log, (std::vector<std::string>{"modal:load", "p1:willDisappear", "modal:willAppear",
                                             "p1:didDisappear", "modal:didAppear"}));
    // The page asked for the presentation, but the tab controller, as the window's root, is the
    // one recorded as presenting.
    EXPECT_EQ(modal->presentingViewController(), tabs);
    EXPECT_EQ(window->subviews()[0], modal->view());
}
