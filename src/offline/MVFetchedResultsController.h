#pragma once
// The one fetched-results controller over every download record, shared by the download
// engine and the offline screen. Made on first access over the shared record store and
// fetched at once.

#include "src/offline/FetchedResultsController.h"

#include <memory>

namespace qelu {

class MVFetchedResultsController {
public:
    static constexpr const char* kCacheName = "DownloadCache";

    [[nodiscard]] static std::shared_ptr<MVFetchedResultsController> sharedInstance();

    [[nodiscard]] std::shared_ptr<FetchedResultsController> fetchedResultsController();
    void initFetchedResultsController();
    // The store the controller reads (the application's download records).
    [[nodiscard]] std::shared_ptr<DownloadRecordStore> managedObjectContext();

private:
    std::shared_ptr<DownloadRecordStore> context_;
    std::shared_ptr<FetchedResultsController> controller_;
};

} // namespace qelu
