#pragma once
// The host side of the MV tile contract, shared by every list of MVs that hosts tiles or rows
// (the home list, the paged grid, the chart): the delegate that hears taps and long presses,
// the long press itself, and the page table by which a host finds a tile's MV again.

#include "src/model/Video.h"

#include "kit/base/Value.h"
#include "kit/ui/Geometry.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit::ui {
class GestureRecognizer;
class View;
} // namespace kit::ui

namespace qelu {

class MVItemHostDelegate {
public:
    virtual ~MVItemHostDelegate() = default;
    // A long press began on an item, at a point in the host's coordinates.
    virtual void gestureRecognizerStateBegan(const VideoPtr& /*video*/, kit::ui::Point /*point*/) {}
    virtual void gestureRecognizerStateChanged(kit::ui::Point /*point*/) {}
    virtual void gestureRecognizerStateEnded(const VideoPtr& /*video*/) {}
    // The system took a press whose Began was sent: give the drag up.
    virtual void gestureRecognizerStateCancelled() {}
    virtual void gotoPlayer(const VideoPtr& /*video*/) {}
};

// addPressGesture: the long press of the contract (0.3 s, no movement allowed), the view
// taking exclusive touch. `action` runs while `owner` lives.
void addTilePress(kit::ui::View& view, std::weak_ptr<const void> owner,
                  std::function<void(kit::ui::GestureRecognizer&)> action);

// One host's long presses as its delegate hears them. Every press starts clean: Began goes
// out only when the press has an item of its own (an earlier press's item is never sent),
// Changed and Ended (or Cancelled) only after this press's Began.
class TilePressReport {
public:
    // `item` looks the press's item up at Began (nullptr: nothing is reported for this press).
    void report(kit::ui::GestureRecognizer& recognizer, kit::ui::Point point,
                const std::function<VideoPtr()>& item, MVItemHostDelegate* to);
    // The item of the last press that had one.
    [[nodiscard]] const VideoPtr& video() const { return video_; }

private:
    VideoPtr video_;
    bool beganSent_ = false;
};

// Page number as decimal text ("1", "2", ...) -> the page's MVs in server order.
using PageTable = std::map<std::string, std::vector<VideoPtr>>;
// The page's list, nullptr when absent.
[[nodiscard]] const std::vector<VideoPtr>* pageListIn(const PageTable& table, int page);
// The MV at (page, index), nullptr when there is none.
[[nodiscard]] VideoPtr itemIn(const PageTable& table, int page, int index);
// "page" of a callback dictionary as a page number; none when it is not the text of one.
[[nodiscard]] std::optional<int> pageOf(const kit::Dictionary& callback);

} // namespace qelu
