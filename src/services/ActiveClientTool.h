#pragma once
// The one-time activation ping: sent on every becoming-active until the server has answered
// it once, then never again ("has_active" = "yes"). Only an answer the server really gave (a
// dictionary with its numeric "num") counts: a portal's page in its place does not.

#include "src/protocol/ProtocolTools.h"

#include <memory>

namespace qelu {

class ActiveClientTool : public ProtocolToolsDelegate, public std::enable_shared_from_this<ActiveClientTool> {
public:
    static constexpr const char* kHasActiveKey = "has_active";

    // Made with its client.
    [[nodiscard]] static std::shared_ptr<ActiveClientTool> make();
    ~ActiveClientTool() override;

    void activeClient();

    void protocolFinish(const kit::Dictionary& result) override;
    void protocolError(const kit::Dictionary&) override {}

private:
    ActiveClientTool() = default;
    std::shared_ptr<ProtocolTools> protocolTools_;
};

} // namespace qelu
