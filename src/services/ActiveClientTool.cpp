#include "src/services/ActiveClientTool.h"

#include "src/protocol/StorageTools.h"

namespace qelu {

std::shared_ptr<ActiveClientTool> ActiveClientTool::make() {
    std::shared_ptr<ActiveClientTool> tool(new ActiveClientTool());
    tool->protocolTools_ = ProtocolTools::sharedProtocolTools();
    tool->protocolTools_->setDelegate(tool);
    return tool;
}

ActiveClientTool::~ActiveClientTool() {
    if (protocolTools_) protocolTools_->cancelAllProtocolRequest();
}

void ActiveClientTool::activeClient() {
    if (StorageTools::stringForKey(kHasActiveKey) == "yes") return;
    protocolTools_->requestProtocolSignWithParams(
        kit::Dictionary{{"type", "active_client"}, {"app_type", "ipad"}}, kit::Dictionary{});
}

void ActiveClientTool::protocolFinish(const kit::Dictionary& result) {
    // A reply that was no JSON at all also ends here, without "result": the server never saw it.
    const kit::Value* reply = kit::find(result, "result");
    if (reply && reply->isDictionary()) StorageTools::saveValueWithKey(kHasActiveKey, kit::Value("yes"));
}

} // namespace qelu
