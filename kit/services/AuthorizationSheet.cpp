/*
 * Connects the social policy to alert views: each pending request becomes a tagged alert whose
 * click is sent back to the policy as an answer.
 */
#include "kit/services/AuthorizationSheet.h"

#include "kit/services/SocialPolicy.h"
#include "kit/ui/AlertView.h"

namespace kit {

namespace {
constexpr int kSheetTag = 0x50C1A1; // tells our sheets from the app's alerts
}

void AuthorizationSheet::install() {
    SocialPolicy::shared().setPresenter([](const SocialPolicy::Pending& pending) {
        auto sheet = std::make_shared<ui::AlertView>(pending.title, "允许QeluLyrio使用你的帐号吗？", "取消",
                                                     std::vector<std::string>{"授权"});
        sheet->setTag(kSheetTag);
        // The id is copied because the click comes after this call, when the pending reference may
        // no longer be valid.
        const auto id = pending.id;
        sheet->onClick = [id](ui::AlertView&, int index) {
            // Index 1 is the approve button; any other index counts as a cancel.
            SocialPolicy::shared().answerPending(id, index == 1 ? SocialAnswer::Approve : SocialAnswer::Cancel);
        };
        sheet->show();
    });
}

std::vector<std::shared_ptr<ui::AlertView>> AuthorizationSheet::visibleSheets() {
    std::vector<std::shared_ptr<ui::AlertView>> out;
    for (auto& alert : ui::AlertView::visibleAlerts())
        if (alert->tag() == kSheetTag) out.push_back(alert);
    return out;
}

} // namespace kit
