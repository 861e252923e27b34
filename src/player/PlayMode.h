#pragma once
// How the queue steps on at the end of an MV or on "next".

namespace qelu {

enum PlayMode : int {
    PlayModeOrder = 0,     // in order, stop at the end
    PlayModeRepeatAll = 1, // in order, the first again after the last
    PlayModeRepeatOne = 2, // the same MV again (the control panel restarts it; "next" steps in order)
    PlayModeRandom = 3,    // any loaded MV, the current one included
};

} // namespace qelu
