#pragma once
// Random numbers from one replaceable source, so tests can fix the sequence.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kit {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A uniformly distributed 32-bit value.
    virtual std::uint32_t next32() = 0;
};

// Repeats the given values in order, from the start again after the last (tests).
class SequenceRandom : public RandomSource {
public:
    explicit SequenceRandom(std::vector<std::uint32_t> values) : values_(std::move(values)) {}
    std::uint32_t next32() override;

private:
    std::mutex mutex_;
    std::vector<std::uint32_t> values_;
    std::size_t index_ = 0;
};

// A uniform 32-bit value from the process-wide source.
[[nodiscard]] std::uint32_t random32();
// Uniform in [0, upperBound) without modulo bias; 0 when upperBound is 0.
[[nodiscard]] std::uint32_t randomUniform(std::uint32_t upperBound);

// Replaces the process-wide source (a kit::shared instance; nullptr, or a reset of the
// shared instances, brings back the default, seeded from the system).
void setRandomSource(std::shared_ptr<RandomSource> source);

} // namespace kit
