/*
 * Forwards both calls to the shared root controller, or does nothing while there is none.
 */
#include "src/browse/RootNavView.h"

#include "src/app/MVRootViewController.h"

namespace qelu {

void rootAddNavView() {
    if (auto root = MVRootViewController::shared()) root->addNavView();
}

void rootRemoveNavView() {
    if (auto root = MVRootViewController::shared()) root->removeNavView();
}

} // namespace qelu
