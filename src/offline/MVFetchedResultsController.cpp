/*
 * Hands out one shared controller that is built on demand. sharedInstance runs the first fetch if
 * no controller exists yet, and that step creates the controller and looks up the store.
 */
#include "src/offline/MVFetchedResultsController.h"

#include "kit/base/Shared.h"

namespace qelu {

std::shared_ptr<MVFetchedResultsController> MVFetchedResultsController::sharedInstance() {
    auto instance = kit::shared<MVFetchedResultsController>();
    if (!instance->controller_) instance->initFetchedResultsController();
    return instance;
}

std::shared_ptr<DownloadRecordStore> MVFetchedResultsController::managedObjectContext() {
    if (!context_) context_ = DownloadRecordStore::sharedStore();
    return context_;
}

std::shared_ptr<FetchedResultsController> MVFetchedResultsController::fetchedResultsController() {
    // Creating the controller fetches nothing; its sections stay empty until performFetch runs.
    if (!controller_) controller_ = std::make_shared<FetchedResultsController>(managedObjectContext());
    return controller_;
}

void MVFetchedResultsController::initFetchedResultsController() {
    fetchedResultsController()->performFetch();
}

} // namespace qelu
