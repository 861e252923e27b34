/*
 * Lays out a full-page placeholder with fixed frames and passes its two button presses on to a
 * weakly held delegate. build creates the views and fromInterface hands them out, but the buttons
 * have no handlers until initUI is called. The delegate may be set before or after that, as it is
 * looked up at each press.
 */
#include "src/widgets/NoNetView.h"

#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"

namespace qelu {

using namespace kit::ui;

namespace {

// The interface, a full landscape page: the page title where the pages keep theirs (hosts
// set its picture), the picture in the middle, refresh above the offline-cache button.
const Rect kFrame{0, 0, 1024, 768};
const Rect kTitleFrame{36, 35, 267, 55};
// Centred on the 1024-wide page: 362 + 300 / 2 = 512. The buttons share that centre, 393.5 + 237 /
// 2 = 512, with 16 points between them, from 436 + 57 = 493 to 509.
const Rect kContentFrame{362, 190, 300, 220};
const Rect kRefreshFrame{393.5, 436, 237, 57};
const Rect kDownloadFrame{393.5, 509, 237, 57};

std::shared_ptr<Button> makeButton(const Rect& frame, const char* normal, const char* pressed) {
    auto b = Button::buttonWithType(ButtonType::Custom);
    b->setFrame(frame);
    b->setImage(Image::named(normal), ControlStateNormal);
    b->setImage(Image::named(pressed), ControlStateHighlighted);
    return b;
}

} // namespace

struct NoNetViewOutlets {
    static InterfaceObjects build(const std::shared_ptr<Responder>& /*owner*/) {
        auto view = std::make_shared<NoNetView>(kFrame);
        view->setBackgroundColor(Color::rgb255(244, 245, 247));
        auto title = std::make_shared<ImageView>(kTitleFrame);
        auto content = std::make_shared<ImageView>(kContentFrame);
        content->setImage(Image::named("no-network"));
        auto refresh =
            makeButton(kRefreshFrame, "no-network_btn_refresh_normal", "no-network_btn_refresh_pressed");
        auto download =
            makeButton(kDownloadFrame, "no-network_btn_download_normal", "no-network_btn_download_pressed");
        view->addSubview(title);
        view->addSubview(content);
        view->addSubview(refresh);
        view->addSubview(download);
        view->titleIV_ = title;
        view->contentIV_ = content;
        view->refreshBtn_ = refresh;
        view->downloadBtn_ = download;
        return {{view}};
    }
};

namespace {
const InterfaceRegistration kRegistration("NoNetView", &NoNetViewOutlets::build);
}

NoNetView::NoNetView(const Rect& frame) : View(frame) {}

// The owner is only passed through, and build ignores it. A missing object or one of another class
// makes the cast null, and build then supplies the view.
std::shared_ptr<NoNetView> NoNetView::fromInterface(const std::shared_ptr<Responder>& owner) {
    auto view = std::dynamic_pointer_cast<NoNetView>(InterfaceBuilder::loadFirst("NoNetView", owner));
    if (!view) view = std::dynamic_pointer_cast<NoNetView>(NoNetViewOutlets::build(owner).first());
    return view;
}

// The handlers hold the view weakly because it owns the buttons that own them. The view must
// already belong to a shared_ptr, so the constructor cannot do this.
void NoNetView::initUI() {
    std::weak_ptr<NoNetView> weak = std::static_pointer_cast<NoNetView>(sharedFromThis());
    downloadBtn_->addTarget(
        weak, "clickDownloadBtn",
        [weak](Control&, const Touch*) {
            if (auto v = weak.lock()) v->clickDownloadBtn();
        },
        ControlEventTouchUpInside);
    refreshBtn_->addTarget(
        weak, "clickRefreshBtn",
        [weak](Control&, const Touch*) {
            if (auto v = weak.lock()) v->clickRefreshBtn();
        },
        ControlEventTouchUpInside);
}

// Without a living delegate the press does nothing, and the placeholder stays up either way.
void NoNetView::clickDownloadBtn() {
    if (auto d = delegate_.lock()) d->clickDownload();
}

void NoNetView::clickRefreshBtn() {
    if (auto d = delegate_.lock()) d->clickRefresh();
}

} // namespace qelu
