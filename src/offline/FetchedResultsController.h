#pragma once
// A sorted, sectioned view of the download records that follows the store: after every save
// it fetches again and tells its delegate what moved, the way the offline list redraws.
//
// Order: "status" descending (so "未完成" comes before "已完成"), then "date" ascending; one
// section per status.

#include "src/offline/DownloadRecordStore.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qelu {

struct IndexPath {
    int section = 0;
    int row = 0;
    friend bool operator==(const IndexPath&, const IndexPath&) = default;
};

enum class FetchedResultsChangeType { Insert = 1, Delete = 2, Move = 3, Update = 4 };

class FetchedResultsController;

class FetchedResultsControllerDelegate {
public:
    virtual ~FetchedResultsControllerDelegate() = default;
    virtual void controllerWillChangeContent(FetchedResultsController&) {}
    virtual void controllerDidChangeObject(FetchedResultsController&, const DownloadRecordRef&,
                                           std::optional<IndexPath> /*from*/, FetchedResultsChangeType,
                                           std::optional<IndexPath> /*to*/) {}
    virtual void controllerDidChangeSection(FetchedResultsController&, int /*section*/,
                                            FetchedResultsChangeType) {}
    virtual void controllerDidChangeContent(FetchedResultsController&) {}
};

class FetchedResultsController : public std::enable_shared_from_this<FetchedResultsController> {
public:
    struct Section {
        std::string name; // the status; "" for records without one
        std::vector<DownloadRecordRef> objects;
    };

    explicit FetchedResultsController(std::shared_ptr<DownloadRecordStore> store);

    // Fetches now and from then on after every save of the store. False when the store is gone.
    bool performFetch();

    [[nodiscard]] const std::shared_ptr<DownloadRecordStore>& store() const { return store_; }
    [[nodiscard]] const std::vector<Section>& sections() const { return sections_; }
    [[nodiscard]] std::vector<DownloadRecordRef> fetchedObjects() const;
    [[nodiscard]] DownloadRecordRef objectAtIndexPath(const IndexPath& path) const;
    [[nodiscard]] std::optional<IndexPath> indexPathForObject(const DownloadRecordRef& record) const;

    void setDelegate(std::weak_ptr<FetchedResultsControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    [[nodiscard]] std::shared_ptr<FetchedResultsControllerDelegate> delegate() const {
        return delegate_.lock();
    }

private:
    [[nodiscard]] std::vector<Section> fetch() const;
    void storeDidSave();

    std::shared_ptr<DownloadRecordStore> store_;
    std::vector<Section> sections_;
    // What each fetched record looked like, to tell an update from no change.
    std::vector<std::pair<DownloadRecordRef, DownloadItem>> snapshot_;
    std::weak_ptr<FetchedResultsControllerDelegate> delegate_;
    bool observing_ = false;
};

} // namespace qelu
