// The envelope of one signed request (client information + signed json, both escaped) and
// the judging of a 150-item reply into the callback dictionary. Goals on this machine:
// under 50 µs per envelope, under 2 ms per reply. Nothing is cached between iterations.

#include "src/protocol/ProtocolTools.h"
#include "src/protocol/Tools.h"

#include "kit/base/Config.h"
#include "kit/base/Json.h"
#include "kit/storage/Home.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Both benchmarks call this, and the library may enter each several times; the flag limits the
// work to the first call. The configuration is asked for here so that its first use falls outside
// the timed loops.
void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    // mkdtemp overwrites the six X characters in place, so the path must be a writable string. If
    // it fails, the home root stays as it was.
    std::string dir = (std::filesystem::temp_directory_path() / "qelu-bench-XXXXXX").string();
    if (::mkdtemp(dir.data())) kit::Home::setRoot(dir);
    (void)kit::Config::current();
}

kit::Dictionary typicalPage() {
    return kit::Dictionary{{"type", "get_mv_videos"},
                           {"app_type", "ipad"},
                           {"start", "0"},
                           {"num", "30"},
                           {"area", "1"},
                           {"style", "0"},
                           {"singer", "0"},
                           {"language", "2"},
                           {"order", "hot"},
                           {"keyword", "晴天 周杰伦"}};
}

std::string reply150() {
    kit::Array data;
    for (int i = 0; i < 150; ++i) {
        // Numbers and numeric strings are mixed on purpose of the format: the last item has
        // duration 269149 as a number but times "149000" as text.
        data.push_back(kit::Dictionary{{"flvid", "XMzA" + std::to_string(100000 + i)},
                                       {"title", "第" + std::to_string(i) + "首 晴天（现场版）"},
                                       {"singer", "周杰伦"},
                                       {"pic", "http://127.0.0.1:8765/images/" + std::to_string(i) + ".jpg"},
                                       {"duration", 269000 + i},
                                       {"web_url", "http://127.0.0.1:8765/v/" + std::to_string(i) + ".html"},
                                       {"cid", "95"},
                                       {"times", std::to_string(1000 * i)}});
    }
    return kit::json::write(kit::Value(kit::Dictionary{{"num", 150}, {"data", std::move(data)}}));
}

// The parameters are built once outside the loop. Each pass then makes both halves of the envelope
// from scratch: the escaped client information and the signed json.
void BM_Envelope(benchmark::State& state) {
    setUp();
    const auto params = typicalPage();
    for (auto _ : state) {
        std::string a = qelu::Tools::urlEncode(qelu::Tools::getClientInfo());
        std::string b = qelu::ProtocolTools::getParsedJsonWithParamDic(params);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_Envelope)->Unit(benchmark::kMicrosecond);

void BM_Judge150ItemReply(benchmark::State& state) {
    setUp();
    // Written once before timing, so the cost of producing the json does not count towards judging
    // it.
    const std::string text = reply150();
    const kit::Dictionary info{{"protocol", "get_mv_videos"},
                               {"finalUrl", "http://127.0.0.1:8765/api/api.mv.php"}};
    for (auto _ : state) {
        auto outcome = qelu::ProtocolTools::judgeReply(qelu::ProtocolTools::kTagSigned, text, info);
        benchmark::DoNotOptimize(outcome);
    }
}
// Reported in microseconds, so the 2 ms goal reads as 2000.
BENCHMARK(BM_Judge150ItemReply)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
