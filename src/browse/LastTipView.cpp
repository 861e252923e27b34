/*
 * Adds itself to the list at the first pull past its end and is afterwards only moved, shown or
 * hidden, so it must be owned by a shared_ptr.
 */
#include "src/browse/LastTipView.h"

#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ScrollView.h"

namespace qelu {

using namespace kit::ui;

LastTipView::LastTipView() : View(Rect{}) {
    imageView_ = std::make_shared<ImageView>(kPictureFrame);
    imageView_->setBackgroundColor(Color::clear());
    imageView_->setImage(Image::named(kPicture));
    addSubview(imageView_);
    setClipsToBounds(false);
}

void LastTipView::setFrameWith(ScrollView* scrollView) {
    if (!scrollView) {
        setHidden(true);
        return;
    }
    const double height = scrollView->frame().height();
    const double contentHeight = scrollView->contentSize().height;
    const bool pulledBeyondEnd = scrollView->contentOffset().y + height > contentHeight;
    // With height 700 and content 1000, offset 301 shows the tip at y 1010. Content of 600 is
    // refused, as it would count as pulled even at rest.
    if (pulledBeyondEnd && contentHeight >= height) {
        if (!superviewPtr()) scrollView->addSubview(sharedFromThis());
        setHidden(false);
        const Rect f = frame();
        setFrame({f.x(), contentHeight + kGap, f.width(), f.height()});
        return;
    }
    setHidden(true);
}

} // namespace qelu
