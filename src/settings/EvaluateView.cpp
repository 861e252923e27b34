/*
 * Builds a titled panel with one picture button, whose press is handed to Tools::evaluateApp().
 * The static registration ties the interface name to the builder and fromInterface() loads the
 * panel through that name. initUI() must follow, since only there does the button get its action.
 */
#include "src/settings/EvaluateView.h"

#include "src/account/AccountFormParts.h"
#include "src/protocol/Tools.h"
#include "src/settings/SettingsPanelParts.h"

#include "kit/ui/Button.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"

namespace qelu {

using namespace kit::ui;
namespace panel = settings_panel;

namespace {
const Rect kAskFrame{60, 96, 790, 30};
const Rect kEvaluateFrame{60, 160, 200, 48};
} // namespace

struct EvaluateViewOutlets {
    // The owner goes unused: the outlets belong to the panel itself.
    static InterfaceObjects build(const std::shared_ptr<Responder>&) {
        auto view = std::make_shared<EvaluateView>(EvaluateView::kFrame);
        panel::paintBackground(*view);
        view->titleL_ = panel::addTitle(*view, "给我们评分");
        panel::addLine(*view, kAskFrame, "喜欢QeluLyrio吗？去App Store给我们打个分吧。", 20);
        view->evaluateBtn_ = account_form::addPictureButton(*view, kEvaluateFrame, "more_btn_evaluate");
        return {{view}};
    }
};

namespace {
const InterfaceRegistration kRegistration(EvaluateView::kNibName, &EvaluateViewOutlets::build);
}

EvaluateView::EvaluateView(const Rect& frame) : View(frame) {}

// Null when the loaded object is not an EvaluateView.
std::shared_ptr<EvaluateView> EvaluateView::fromInterface(const std::shared_ptr<Responder>& owner) {
    return std::dynamic_pointer_cast<EvaluateView>(InterfaceBuilder::loadFirst(kNibName, owner));
}

void EvaluateView::initUI() {
    titleL_->setFont(Tools::fontWithHeitiMediumSize(settings_panel::kTitleSize));
    // Held weakly, so the button, which the panel owns, does not keep the panel alive in turn.
    account_form::wire(*evaluateBtn_,
                       std::weak_ptr<EvaluateView>(std::static_pointer_cast<EvaluateView>(sharedFromThis())),
                       "clickEvaluateBtn", &EvaluateView::clickEvaluateBtn);
}

void EvaluateView::clickEvaluateBtn() {
    Tools::evaluateApp();
}

} // namespace qelu
