// Reading property lists of long arrays (a category tree of N {"id", "content"} entries, as a
// settings file may hold it) and of dictionaries of N keys, in both formats. Goal: linear
// reading - the time per entry stays flat from 20k to 200k entries (it grew with N while
// arrays were read by index, which walks a binary list from its head each time).

#include "kit/base/PropertyList.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

kit::Value categoryTree(std::int64_t entries) {
    kit::Array singers;
    singers.reserve(std::size_t(entries));
    for (std::int64_t i = 0; i < entries; ++i)
        singers.push_back(
            kit::Dictionary{{"id", std::to_string(i)}, {"content", "歌手" + std::to_string(i)}});
    return kit::Dictionary{{"category", kit::Dictionary{{"singer", std::move(singers)}}}};
}

kit::Value keyedEntries(std::int64_t entries) {
    kit::Dictionary d;
    for (std::int64_t i = 0; i < entries; ++i)
        d.emplace("XMzA" + std::to_string(100000 + i), std::to_string(i));
    return d;
}

void read(benchmark::State& state, const kit::Value& v, kit::plist::Format format) {
    const kit::Data bytes = kit::plist::write(v, format);
    for (auto _ : state) {
        auto parsed = kit::plist::parse(bytes);
        if (!parsed) state.SkipWithError("not read back");
        benchmark::DoNotOptimize(parsed);
    }
    // Reported as time per entry: flat across N means linear.
    state.counters["per_entry"] = benchmark::Counter(
        double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes"] = double(bytes.size());
}

void BM_ArrayXml(benchmark::State& state) {
    read(state, categoryTree(state.range(0)), kit::plist::Format::Xml);
}
void BM_ArrayBinary(benchmark::State& state) {
    read(state, categoryTree(state.range(0)), kit::plist::Format::Binary);
}
void BM_DictionaryXml(benchmark::State& state) {
    read(state, keyedEntries(state.range(0)), kit::plist::Format::Xml);
}
void BM_DictionaryBinary(benchmark::State& state) {
    read(state, keyedEntries(state.range(0)), kit::plist::Format::Binary);
}

#define ENTRIES                                                                                              \
    ->Arg(20000)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3)
BENCHMARK(BM_ArrayXml) ENTRIES;
BENCHMARK(BM_ArrayBinary) ENTRIES;
BENCHMARK(BM_DictionaryXml) ENTRIES;
BENCHMARK(BM_DictionaryBinary) ENTRIES;

} // namespace
BENCHMARK_MAIN();
