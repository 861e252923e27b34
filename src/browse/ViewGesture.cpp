/*
 * Turns finger swipes on a view into notifications, so the view needs no reference to whoever
 * changes the page.
 */
#include "src/browse/ViewGesture.h"

#include "kit/runtime/NotificationCenter.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/View.h"

#include <memory>

namespace qelu {

using namespace kit::ui;

void addGestureFormSelf(View& view) {
    for (unsigned direction : {unsigned(SwipeRight), unsigned(SwipeLeft)}) {
        auto swipe = std::make_shared<SwipeGestureRecognizer>();
        swipe->direction = direction;
        swipe->numberOfTouchesRequired = 1;
        // The direction is captured by value because the handler runs after the loop has ended;
        // states other than recognised post nothing.
        swipe->addAction([direction](GestureRecognizer& r) {
            if (r.state() != GestureRecognized) return;
            kit::NotificationCenter::defaultCenter().post(kHandleGestureNotification, nullptr,
                                                          {{"direction", kit::Value(int(direction))}});
        });
        view.addGestureRecognizer(swipe);
    }
}

} // namespace qelu
