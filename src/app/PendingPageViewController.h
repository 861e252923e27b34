#pragma once
// The slot of a root page that is not built yet (chart, categories, random watch until their
// areas land). It is an empty page that only switches pages on horizontal swipes, as every
// page does, so the root and its page switching run before the real pages exist. When a page
// lands, RootPages makes it in this slot's place.

#include "kit/ui/ViewController.h"

#include <string>

namespace qelu {

class PendingPageViewController : public kit::ui::ViewController {
public:
    // `pageName` is the class name of the page this slot stands for ("TopViewController").
    explicit PendingPageViewController(std::string pageName);
    [[nodiscard]] std::string className() const override { return "PendingPageViewController"; }
    [[nodiscard]] const std::string& pageName() const { return pageName_; }

    void loadView() override;
    void viewDidLoad() override;

private:
    std::string pageName_;
};

} // namespace qelu
