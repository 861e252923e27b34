/*
 * Builds the first-run guide in code and registers that builder under an interface name, through
 * which fromInterface loads it. The builder makes the pager, the button and the dots; freshUI must
 * then run once to add the pictures and style the dots. After that the pager's scroll callbacks
 * keep the dots on the page in view.
 */
#include "src/browse/BootFigure.h"

#include "src/app/MVRootViewController.h"
#include "src/browse/MyPageControl.h"
#include "src/browse/ResourcePicture.h"

#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"

namespace qelu {

using namespace kit::ui;

struct BootFigureOutlets {
    static InterfaceObjects build(const std::shared_ptr<MVRootViewController>& owner) {
        auto guide = std::make_shared<BootFigure>(BootFigure::kFrame);
        guide->setBackgroundColor(Color::whiteColor());
        auto pager = std::make_shared<ScrollView>(BootFigure::kFrame);
        pager->pagingEnabled = true;
        pager->bounces = false;
        pager->showsHorizontalScrollIndicator = false;
        pager->showsVerticalScrollIndicator = false;
        // Weak, because the guide owns the pager and a strong link back would keep both alive.
        pager->setDelegate(std::weak_ptr<ScrollViewDelegate>(guide));
        guide->scrollView_ = pager;
        guide->addSubview(pager);

        auto enter = Button::buttonWithType(ButtonType::Custom);
        enter->setFrame(BootFigure::kEnterFrame);
        enter->setImage(Image::named("guide_btn_enter_normal"), ControlStateNormal);
        enter->setImage(Image::named("guide_btn_enter_pressed"), ControlStateHighlighted);
        if (owner) {
            // The root holds the guide, so a strong capture here would close a cycle through the
            // button.
            std::weak_ptr<MVRootViewController> weak = owner;
            enter->addTarget(
                weak, "showRootViewController:",
                [weak](Control&, const Touch*) {
                    if (auto root = weak.lock()) root->showRootViewController();
                },
                ControlEventTouchUpInside);
        }
        guide->enterBtn_ = enter;
        // Part of the pager's content, so the button scrolls with the third page: its x of 2440
        // lies between 2048 and 3072. The dots go on the guide itself and stay put.
        pager->addSubview(enter);

        auto dots = std::make_shared<MyPageControl>(BootFigure::kDotsFrame);
        dots->setNumberOfPages(int(std::size(BootFigure::kPages)));
        guide->pageControl_ = dots;
        guide->addSubview(dots);
        return {{guide}};
    }
};

namespace {
const bool kRegistered = [] {
    InterfaceBuilder::registerFor<MVRootViewController>("BootFigure", &BootFigureOutlets::build);
    return true;
}();
} // namespace

BootFigure::BootFigure(const Rect& frame) : View(frame) {}

std::shared_ptr<BootFigure> BootFigure::fromInterface(const std::shared_ptr<MVRootViewController>& owner) {
    (void)kRegistered;
    return std::dynamic_pointer_cast<BootFigure>(InterfaceBuilder::loadFirst("BootFigure", owner));
}

void BootFigure::scrollViewUI() {
    for (std::size_t i = 0; i < std::size(kPages); ++i) {
        auto page = std::make_shared<ImageView>(Rect{double(i) * kPageWidth, 0, kPageWidth, kFrame.height()});
        page->setImage(resourcePictureFromFile(kPages[i]));
        // Index 0 puts each picture beneath the button already in the pager. A second call would
        // add another set of pictures.
        scrollView_->insertSubview(page, 0);
    }
    scrollView_->setContentSize({kPageWidth * double(std::size(kPages)), kFrame.height()});
}

void BootFigure::freshUI() {
    scrollViewUI();
    pageControl_->setFrame(kDotsFrame);
    pageControl_->setIsFrame(true);
    pageControl_->setImagePageStateNormal(Image::named("icon_page_off"));
    pageControl_->setImagePageStateHighlighted(Image::named("icon_page_on"));
}

// Adding half a width rounds to the nearest page: offset 511 gives 0, offset 512 gives 1024 / 1024
// = 1.
void BootFigure::scrollViewDidScroll(ScrollView& scrollView) {
    // The page that covers more than half of the screen.
    pageControl_->setCurrentPage(int((scrollView.contentOffset().x + kPageWidth / 2) / kPageWidth));
}

void BootFigure::scrollViewDidEndDecelerating(ScrollView& scrollView) {
    // Paging comes to rest on a whole page, so plain division is enough: 2048 / 1024 = 2.
    pageControl_->setCurrentPage(int(scrollView.contentOffset().x / kPageWidth));
}

} // namespace qelu
