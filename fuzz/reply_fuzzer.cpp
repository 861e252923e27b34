// The content server's replies as the client judges them. The first byte picks the kind of
// request (signed API or plain URL); the rest is the reply's body.

#include "src/protocol/ProtocolTools.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int tag = data[0] % 2 == 0 ? qelu::ProtocolTools::kTagSigned : qelu::ProtocolTools::kTagPlainUrl;
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    const kit::Dictionary info{{"protocol", kit::Value("get_home_page")}, {"page", kit::Value(1)}};
    (void)qelu::ProtocolTools::judgeReply(tag, body, info);
    return 0;
}
