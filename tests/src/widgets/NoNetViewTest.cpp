/*
 * Checks the placeholder shown when there is no network: its two buttons call the delegate, and
 * the view stays up until its host removes it. The tests set the delegate, call initUI to wire the
 * buttons, add the view to the screen and tap. The delegate is held weakly, so a page may go away
 * while its placeholder is still showing.
 */
#include "WidgetTestSupport.h"

#include "src/widgets/NoNetView.h"

#include "kit/ui/ImageView.h"

using namespace kit::ui;
using qelu::NoNetView;

namespace {

// Counts each callback separately, so crossed wiring between the two buttons would show.
class Page : public ViewController, public qelu::NoNetViewDelegate {
public:
    void clickDownload() override { ++downloads; }
    void clickRefresh() override { ++refreshes; }
    int downloads = 0;
    int refreshes = 0;
};

class NoNetViewTest : public qelu::testing::WidgetTest {};

TEST_F(NoNetViewTest, ButtonsReachTheDelegateAndTheViewStays) {
    auto page = std::make_shared<Page>();
    install(page);
    auto placeholder = NoNetView::fromInterface(page);
    placeholder->setNoNetViewDelegate(page);
    placeholder->initUI();
    placeholder->initUI(); // wiring twice still sends once
    placeholder->setFrame({0, 0, 1024, 788});
    page->view()->addSubview(placeholder);

    EXPECT_EQ(placeholder->className(), "NoNetView");
    EXPECT_EQ(imageName(*placeholder->refreshBtn(), ControlStateNormal), "no-network_btn_refresh_normal");
    EXPECT_EQ(imageName(*placeholder->downloadBtn(), ControlStateHighlighted),
              "no-network_btn_download_pressed");
    ASSERT_TRUE(placeholder->contentIV()->image());
    // A placeholder image stands for a picture that was not found, so this checks that the
    // resource exists as well as that one was set.
    EXPECT_FALSE(placeholder->contentIV()->image()->isPlaceholder());
    EXPECT_FALSE(placeholder->titleIV()->image());

    tap(*placeholder->refreshBtn());
    EXPECT_EQ(page->refreshes, 1);
    EXPECT_EQ(page->downloads, 0);
    tap(*placeholder->downloadBtn());
    EXPECT_EQ(page->downloads, 1);
    // Still 1 after the second button, and 1 in spite of the repeated initUI: a doubled action
    // would have counted 2.
    EXPECT_EQ(page->refreshes, 1);
    EXPECT_EQ(placeholder->superview(), page->view()); // the host removes it, not the view
}

TEST_F(NoNetViewTest, AGoneDelegateHearsNothing) {
    install(std::make_shared<ViewController>());
    auto placeholder = NoNetView::fromInterface();
    auto page = std::make_shared<Page>();
    placeholder->setNoNetViewDelegate(page);
    placeholder->initUI();
    screen()->addSubview(placeholder);
    // Drops the only strong reference after wiring. The taps that follow must find no delegate and
    // do nothing, and the null result below confirms that the view kept no hold on it.
    page.reset();
    tap(*placeholder->refreshBtn());
    tap(*placeholder->downloadBtn());
    EXPECT_EQ(placeholder->noNetViewDelegate(), nullptr);
}

} // namespace
