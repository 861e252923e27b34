#include "src/browse/BrowseHooks.h"

#include "src/app/MVRootViewController.h"

#include "kit/base/Shared.h"

namespace qelu {

BrowseHooks& browseHooks() {
    return *kit::shared<BrowseHooks>();
}

std::shared_ptr<kit::ui::View> searchView() {
    auto& hooks = browseHooks();
    return hooks.searchView ? hooks.searchView() : nullptr;
}

void searchViewFreshUI(int uiType) {
    if (auto fn = browseHooks().searchViewFreshUI) fn(uiType);
}

void dismissSongListView() {
    if (auto fn = browseHooks().dismissSongListView) fn();
}

void rootAddNavView() {
    if (auto root = MVRootViewController::shared()) root->addNavView();
}

void rootRemoveNavView() {
    if (auto root = MVRootViewController::shared()) root->removeNavView();
}

} // namespace qelu
