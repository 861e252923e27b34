/*
 * Turns long presses on tiles into delegate calls and looks up items in tables keyed by the page
 * number as text. A TilePressReport carries the pressed item from the start of a press to its end,
 * so one report object has to see the whole gesture.
 */
#include "src/browse/MVItemHost.h"

#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/View.h"

namespace qelu {

using namespace kit::ui;

namespace {
constexpr double kLongPressDuration = 0.3;
} // namespace

void addTilePress(View& view, std::weak_ptr<const void> owner,
                  std::function<void(GestureRecognizer&)> action) {
    auto press = std::make_shared<LongPressGestureRecognizer>();
    press->minimumPressDuration = kLongPressDuration;
    // No movement is tolerated before the press is recognized, so a finger that starts to drag
    // does not trigger it.
    press->allowableMovement = 0;
    press->addTarget(std::move(owner), "longPressedOncell", std::move(action));
    view.setExclusiveTouch(true);
    view.addGestureRecognizer(press);
}

void TilePressReport::report(GestureRecognizer& recognizer, Point point,
                             const std::function<VideoPtr()>& item, MVItemHostDelegate* to) {
    switch (recognizer.state()) {
    case GestureState::Began: {
        // Cleared before the lookup, so a press that finds no item leaves beganSent_ false and its
        // later changes and end are not reported.
        video_.reset();
        beganSent_ = false;
        auto found = item ? item() : nullptr;
        if (!found) return;
        video_ = std::move(found);
        beganSent_ = true;
        if (to) to->gestureRecognizerStateBegan(video_, point);
        break;
    }
    case GestureState::Changed:
        if (beganSent_ && to) to->gestureRecognizerStateChanged(point);
        break;
    case GestureState::Ended:
    case GestureState::Cancelled: {
        const bool sent = beganSent_;
        // Reset before the delegate is called, so a press is closed at most once.
        beganSent_ = false;
        if (!sent || !to) break;
        if (recognizer.state() == GestureState::Cancelled)
            to->gestureRecognizerStateCancelled();
        else
            to->gestureRecognizerStateEnded(video_);
        break;
    }
    default:
        break;
    }
}

const std::vector<VideoPtr>* pageListIn(const PageTable& table, int page) {
    auto it = table.find(std::to_string(page));
    return it == table.end() ? nullptr : &it->second;
}

VideoPtr itemIn(const PageTable& table, int page, int index) {
    const auto* list = pageListIn(table, page);
    if (!list || index < 0 || index >= int(list->size())) return nullptr;
    return (*list)[std::size_t(index)];
}

std::optional<int> pageOf(const kit::Dictionary& callback) {
    auto text = kit::stringAt(callback, "page");
    if (!text || text->empty()) return std::nullopt;
    const int p = kit::Value(*text).intValue();
    // Accepts only the exact text pageListIn would build as a key: "07" fails because 7 prints as
    // "7".
    if (p < 1 || std::to_string(p) != *text) return std::nullopt;
    return p;
}

} // namespace qelu
