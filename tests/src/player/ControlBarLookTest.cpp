// The control bar as drawn: every button's title or symbol reads at the size of its
// neighbours'.

#include "src/player/VideoPlayerBottomPanel.h"

#include "tests/support/InkHeight.h"

#include "kit/ui/Button.h"

#include <gtest/gtest.h>

namespace control_bar_test {
namespace {

using kit::ui::testing::inkHeight;

TEST(ControlBarLook, TheNextButtonReadsAsLargeAsItsNeighbours) {
    const auto panel = qelu::VideoPlayerBottomPanel::make();
    const int next = inkHeight(*panel->nextButton());
    for (const auto& neighbour : {panel->playModeButton(), panel->qualityButton(), panel->moodButton()}) {
        const int height = inkHeight(*neighbour);
        ASSERT_GT(height, 0);
        EXPECT_GE(next, 0.8 * height);
    }
}

} // namespace
} // namespace control_bar_test
