/*
 * Passes the pages' calls on to a filled slot or the root controller, and does nothing when that
 * target is absent.
 */
#include "src/browse/BrowseHooks.h"

#include "src/app/MVRootViewController.h"

#include "kit/base/Shared.h"

namespace qelu {

BrowseHooks& browseHooks() {
    return *kit::shared<BrowseHooks>();
}

void dismissSongListView() {
    // Calls a copy, so refilling the slot during the call cannot destroy the running function.
    if (auto fn = browseHooks().dismissSongListView) fn();
}

void rootAddNavView() {
    if (auto root = MVRootViewController::shared()) root->addNavView();
}

void rootRemoveNavView() {
    if (auto root = MVRootViewController::shared()) root->removeNavView();
}

} // namespace qelu
