/*
 * Keeps a list of download records grouped by status, and reports how it changed after each save
 * of the store. The first performFetch registers an observer with the store; from then on each
 * save runs storeDidSave, which copies the old sections and snapshot, fetches again and compares
 * the two. The sections answer lookups by index path, while the snapshot keeps each record's
 * values so that a change inside a record can be noticed. The delegate is held weakly, and with
 * none set the lists still stay current.
 */
#include "src/offline/FetchedResultsController.h"

#include <algorithm>

namespace qelu {

namespace {

// Compares values one by one, with progress compared exactly, so even a tiny step counts as a
// change. A field missing from this list could change without the delegate hearing of it.
bool sameItem(const DownloadItem& a, const DownloadItem& b) {
    return a.cid == b.cid && a.flvid == b.flvid && a.pic == b.pic && a.progress == b.progress &&
           a.size == b.size && a.state == b.state && a.textid == b.textid && a.title == b.title &&
           a.date == b.date && a.url == b.url && a.status == b.status && a.type == b.type &&
           a.singer == b.singer && a.duration == b.duration;
}

} // namespace

FetchedResultsController::FetchedResultsController(std::shared_ptr<DownloadRecordStore> store)
    : store_(std::move(store)) {}

bool FetchedResultsController::performFetch() {
    if (!store_) return false;
    // storeDidSave calls performFetch again, so without this flag every save would add one more
    // observer.
    if (!observing_) {
        observing_ = true;
        // The store's callback holds only a weak reference, so the observer does not keep the
        // controller alive. This needs a controller owned by a shared_ptr; otherwise the reference
        // is empty and the callback does nothing.
        std::weak_ptr<FetchedResultsController> weak = weak_from_this();
        store_->addObserver(weak, [weak] {
            if (auto self = weak.lock()) self->storeDidSave();
        });
    }
    sections_ = fetch();
    snapshot_.clear();
    // The snapshot follows display order, section by section, which lets storeDidSave compare old
    // and new entries by position.
    for (const auto& s : sections_)
        for (const auto& r : s.objects)
            snapshot_.emplace_back(r, r->item());
    return true;
}

std::vector<FetchedResultsController::Section> FetchedResultsController::fetch() const {
    auto all = store_->objects(); // oldest first
    // Text order by code point, as the platform's literal compare: "未完成" > "已完成".
    std::stable_sort(all.begin(), all.end(), [](const DownloadRecordRef& a, const DownloadRecordRef& b) {
        // A record without a status counts as "" and so sorts last. The stable sort keeps the
        // store's oldest-first order inside each status.
        return a->item().status.value_or("") > b->item().status.value_or("");
    });
    std::vector<Section> out;
    for (const auto& r : all) {
        std::string name = r->item().status.value_or("");
        // Looking at the last section alone is enough, since the sort has put equal statuses side
        // by side.
        if (out.empty() || out.back().name != name) out.push_back({name, {}});
        out.back().objects.push_back(r);
    }
    return out;
}

std::vector<DownloadRecordRef> FetchedResultsController::fetchedObjects() const {
    std::vector<DownloadRecordRef> out;
    for (const auto& s : sections_)
        out.insert(out.end(), s.objects.begin(), s.objects.end());
    return out;
}

DownloadRecordRef FetchedResultsController::objectAtIndexPath(const IndexPath& path) const {
    if (path.section < 0 || path.section >= int(sections_.size())) return nullptr;
    const auto& objects = sections_[std::size_t(path.section)].objects;
    if (path.row < 0 || path.row >= int(objects.size())) return nullptr;
    return objects[std::size_t(path.row)];
}

std::optional<IndexPath> FetchedResultsController::indexPathForObject(const DownloadRecordRef& record) const {
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const auto& objects = sections_[s].objects;
        auto it = std::find(objects.begin(), objects.end(), record);
        if (it != objects.end()) return IndexPath{int(s), int(it - objects.begin())};
    }
    return std::nullopt;
}

void FetchedResultsController::storeDidSave() {
    // Both copies must be taken before performFetch replaces the members, because Delete and Move
    // need the old positions.
    const auto oldSections = sections_;
    const auto oldSnapshot = snapshot_;
    const auto oldPath = [&](const DownloadRecordRef& r) -> std::optional<IndexPath> {
        for (std::size_t s = 0; s < oldSections.size(); ++s) {
            const auto& o = oldSections[s].objects;
            auto it = std::find(o.begin(), o.end(), r);
            if (it != o.end()) return IndexPath{int(s), int(it - o.begin())};
        }
        return std::nullopt;
    };
    performFetch();

    auto delegate = delegate_.lock();
    if (!delegate) return;
    // Nothing the list shows changed: no report (a save of nothing, or of another store).
    bool changed = oldSnapshot.size() != snapshot_.size();
    // A record at another position differs here too, so a pure move counts as a change.
    for (std::size_t i = 0; !changed && i < snapshot_.size(); ++i)
        changed = oldSnapshot[i].first != snapshot_[i].first ||
                  !sameItem(oldSnapshot[i].second, snapshot_[i].second);
    if (!changed) return;

    // Deleted sections and the from paths use old indexes; inserted sections and the to paths use
    // new ones.
    delegate->controllerWillChangeContent(*this);
    for (std::size_t s = 0; s < oldSections.size(); ++s) {
        bool kept = std::any_of(sections_.begin(), sections_.end(),
                                [&](const Section& n) { return n.name == oldSections[s].name; });
        if (!kept) delegate->controllerDidChangeSection(*this, int(s), FetchedResultsChangeType::Delete);
    }
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        bool existed = std::any_of(oldSections.begin(), oldSections.end(),
                                   [&](const Section& o) { return o.name == sections_[s].name; });
        if (!existed) delegate->controllerDidChangeSection(*this, int(s), FetchedResultsChangeType::Insert);
    }
    for (const auto& [record, before] : oldSnapshot) {
        if (!indexPathForObject(record))
            delegate->controllerDidChangeObject(*this, record, oldPath(record),
                                                FetchedResultsChangeType::Delete, std::nullopt);
    }
    for (const auto& [record, now] : snapshot_) {
        auto from = oldPath(record);
        auto to = indexPathForObject(record);
        if (!from) {
            delegate->controllerDidChangeObject(*this, record, std::nullopt, FetchedResultsChangeType::Insert,
                                                to);
            continue;
        }
        auto old = std::find_if(oldSnapshot.begin(), oldSnapshot.end(),
                                [&](const auto& entry) { return entry.first == record; });
        // Move wins over Update: a record with a new place and new values gets Move alone. If row
        // 0 of three goes away, the other two are reported as moves from 1 to 0 and from 2 to 1.
        if (*from != *to)
            delegate->controllerDidChangeObject(*this, record, from, FetchedResultsChangeType::Move, to);
        else if (old != oldSnapshot.end() && !sameItem(old->second, now))
            delegate->controllerDidChangeObject(*this, record, from, FetchedResultsChangeType::Update, to);
    }
    delegate->controllerDidChangeContent(*this);
}

} // namespace qelu
