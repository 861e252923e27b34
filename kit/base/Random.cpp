/*
 * Draws numbers from whichever source the shared RandomHolder holds, creating a SystemRandom when
 * there is none. The holder's mutex guards only the pointer: currentSource() returns its own
 * reference, so a draw runs outside that lock and the source survives being replaced meanwhile.
 * Both source classes here lock their own state.
 */
#include "kit/base/Random.h"

#include "kit/base/Shared.h"

#include <random>

namespace kit {
namespace {

class SystemRandom : public RandomSource {
public:
    SystemRandom() : engine_(std::random_device{}()) {}
    std::uint32_t next32() override {
        std::lock_guard lock(mutex_);
        return std::uint32_t(engine_());
    }

private:
    std::mutex mutex_;
    std::mt19937 engine_;
};

struct RandomHolder {
    std::mutex mutex;
    std::shared_ptr<RandomSource> source;
};

std::shared_ptr<RandomSource> currentSource() {
    auto holder = shared<RandomHolder>();
    std::lock_guard lock(holder->mutex);
    if (!holder->source) holder->source = std::make_shared<SystemRandom>();
    return holder->source;
}

} // namespace

std::uint32_t SequenceRandom::next32() {
    std::lock_guard lock(mutex_);
    if (values_.empty()) return 0;
    auto v = values_[index_];
    index_ = (index_ + 1) % values_.size();
    return v;
}

std::uint32_t random32() {
    return currentSource()->next32();
}

std::uint32_t randomUniform(std::uint32_t upperBound) {
    if (upperBound < 2) return 0;
    // Values below `floor` would make small results more likely; draw again. A fixed test
    // sequence may hold nothing else, so the draws are bounded.
    std::uint32_t floor = std::uint32_t(-upperBound) % upperBound;
    auto source = currentSource();
    std::uint32_t r = 0;
    for (int tries = 0; tries < 64; ++tries) {
        r = source->next32();
        // For an upperBound of 10, floor is 2^32 mod 10 = 6: dropping 0 to 5 leaves a multiple of
        // 10 values, so each remainder is equally likely.
        if (r >= floor) break;
    }
    return r % upperBound;
}

void setRandomSource(std::shared_ptr<RandomSource> source) {
    auto holder = shared<RandomHolder>();
    std::lock_guard lock(holder->mutex);
    holder->source = std::move(source);
}

} // namespace kit
