/*
 * Fetches one record's MP4 in two stages: a lookup that asks the server for the file's address,
 * then a resumable transfer to disk. startDonwloadRequest begins the lookup, protocolFinish picks
 * an address and starts the transfer, and requestFinished checks the landed file before reporting
 * success. lookupRecord_ marks the record being looked up, while downloadRequest_ and
 * transferRecord_ describe the transfer and are set and cleared together. Reports about a record
 * pass through delegateFor, which drops them once the delegate no longer wants that record. The
 * delegate may start the next record from inside a report, so state is cleared before reporting.
 */
#include "src/offline/DownloadNetTools.h"

#include "src/model/VideoId.h"
#include "src/protocol/Tools.h"

#include "kit/base/Config.h"
#include "kit/base/Log.h"
#include "kit/base/Shared.h"
#include "kit/base/Text.h"
#include "kit/base/Url.h"
#include "kit/net/HttpRequest.h"
#include "kit/net/Reachability.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/storage/Files.h"

#include <cstdio>

namespace qelu {

namespace {

bool isDownloadType(const std::string& type) {
    return type == "wvga" || type == "vga" || type == "qvga" || type == "qqvga";
}

// The whole file's length as the answer announced it: the total of a byte range (206, or a
// 416 over a file that was already whole), else the Content-Length of a 200.
std::optional<std::int64_t> announcedLength(const kit::HttpRequest& r) {
    const int status = r.responseStatusCode();
    if (status == 206 || status == 416) {
        auto range = r.responseHeader("Content-Range");
        if (!range) return std::nullopt;
        auto slash = range->rfind('/');
        if (slash == std::string::npos || slash + 1 >= range->size() || (*range)[slash + 1] == '*')
            return std::nullopt;
        return kit::text::integerValue(range->substr(slash + 1));
    }
    if (status == 200) {
        auto length = r.responseHeader("Content-Length");
        if (!length || length->empty()) return std::nullopt;
        return kit::text::integerValue(*length);
    }
    return std::nullopt;
}

} // namespace

DownloadNetTools::DownloadNetTools() = default;

DownloadNetTools::~DownloadNetTools() {
    if (downloadRequest_) downloadRequest_->clearHandlersAndCancel();
}

std::shared_ptr<DownloadNetTools> DownloadNetTools::sharedInstance() {
    auto instance = kit::shared<DownloadNetTools>();
    // Set up here and not in the constructor, because weak_from_this is empty until a shared_ptr
    // owns the object.
    instance->setUp();
    return instance;
}

void DownloadNetTools::setUp() {
    if (protocolTools_) return;
    protocolTools_ = std::make_shared<ProtocolTools>();
    protocolTools_->setDelegate(weak_from_this());
}

// ---- Network watch

void DownloadNetTools::networkChange() {
    // A second observer would report each network change twice.
    if (watching_) return;
    watching_ = true;
    std::weak_ptr<DownloadNetTools> weak = weak_from_this();
    kit::NotificationCenter::defaultCenter().addObserver(
        weak, kit::Reachability::kReachabilityChangedNotification, nullptr,
        [weak](const kit::Notification& n) {
            auto self = weak.lock();
            if (!self) return;
            // A status number carried by the notification wins over asking the monitor. A negative
            // one is raised to 0, which DataManager treats as no network; cast directly, -1 would
            // become a huge unsigned value.
            if (auto* status = kit::find(n.userInfo, "status"); status && status->isNumber()) {
                if (auto d = self->delegate_.lock())
                    d->networkChange(unsigned(std::max(0, status->intValue())));
                return;
            }
            if (self->reachability_) self->reachabilityChanged(*self->reachability_);
        });
    // The observer is registered first, so a change posted while the notifier starts is not
    // missed. Until this line has run, reachability_ is null, hence the test in the handler.
    reachability_ = kit::Reachability::shared();
    if (reachability_) reachability_->startNotifier();
}

void DownloadNetTools::reachabilityChanged(const kit::Reachability& monitor) {
    if (auto d = delegate_.lock()) d->networkChange(unsigned(monitor.currentReachabilityStatus()));
}

// ---- The lookup

void DownloadNetTools::startDonwloadRequest(const DownloadRecordRef& record) {
    setUp();
    // The previous record's transfer and lookup both end before the new one begins, so at most one
    // record is in work.
    cancelRequest();
    protocolTools_->cancelProtocolRequest(kGetDownloadUrl);
    lookupRecord_.reset();
    const auto& id = record ? record->flvid() : std::nullopt;
    // An id that isn't a plain token never becomes a path or a URL: it fails like a missing one.
    if (!id || id->empty() || !isSafeVideoId(*id)) return fail(record);
    flvid_ = *id;
    // Set before the request goes out: an immediate failure clears it and may already start
    // another record, whose mark a later assignment would overwrite.
    lookupRecord_ = record;
    std::string url = kit::Config::current().host("video") + kLookupPathFormat;
    // The format has to contain "%@"; without it find returns npos and replace throws
    // std::out_of_range.
    url.replace(url.find("%@"), 2, kit::url::encodePathSegment(*id));
    // A no-network answer comes back before this call returns.
    protocolTools_->requestWithProtocol(
        url, kit::Dictionary{{"protocol", kGetDownloadUrl}, {"video", kit::Value(record)}});
}

// The record travels inside the request's dictionary and comes back with the answer. A missing or
// foreign object gives null, which delegateFor turns into no report.
DownloadRecordRef DownloadNetTools::recordOf(const kit::Dictionary& info) {
    const kit::Value* v = kit::find(info, "video");
    const kit::ObjectRef* o = v ? v->object() : nullptr;
    return o ? o->as<DownloadRecord>() : nullptr;
}

void DownloadNetTools::protocolError(const kit::Dictionary& error) {
    if (kit::stringAt(error, "protocol") != kGetDownloadUrl) return;
    auto record = recordOf(error);
    // Cleared only when it still names this record, so a late answer for an earlier one leaves a
    // newer lookup marked.
    if (record && lookupRecord_.lock() == record) lookupRecord_.reset();
    fail(record);
}

void DownloadNetTools::protocolFinish(const kit::Dictionary& answer) {
    if (kit::stringAt(answer, "protocol") != kGetDownloadUrl) return;
    auto record = recordOf(answer);
    if (record && lookupRecord_.lock() == record) lookupRecord_.reset();
    // An answer for a record that was paused or deleted meanwhile is dropped without a failure,
    // which would change the state it was given since.
    if (!delegateFor(record)) return;
    cancelRequest();

    const kit::Value* result = kit::find(answer, "result");
    const kit::Value* info = result && result->isDictionary() ? result->find("info") : nullptr;
    if (!info || !info->isDictionary()) return fail(record);
    // This also reports the size, and DataManager may respond by pausing the whole queue for lack
    // of space.
    auto url = videoWithDictionary(*info, record->item().type, record);
    // The size report saves the record; it may have been given up meanwhile.
    if (!delegateFor(record)) return;
    // Only the web's own schemes: a "file:" address would copy a local file into the cache.
    if (!url || !kit::url::isHttp(*url)) return fail(record);

    const auto& id = *record->flvid();
    auto destination = videoFilePath(Tools::downloadFinishedPath(), id);
    auto temporary = videoFilePath(Tools::downloadTmpPath(), id);
    if (!destination || !temporary) return fail(record);
    // A file already in place belongs to no finished record: it goes back to be resumed (or,
    // with a partial file there too, away), so the move at the end can't be refused.
    if (kit::Files::exists(*destination)) {
        // If a partial file exists the move is not tried and the one in place is removed; a failed
        // move ends in removal too. Either way the destination is free afterwards.
        if (kit::Files::exists(*temporary) || !kit::Files::move(*destination, *temporary))
            kit::Files::remove(*destination);
    }

    auto request = kit::HttpRequest::make(*url);
    request->setDownloadDestinationPath(*destination);
    request->setTemporaryFileDownloadPath(*temporary);
    request->setAllowResumeForFileDownloads(true);
    request->setRetriesOnTimeout(kit::HttpRequest::kDownloadRetries);
    request->setUserInfo(kit::Dictionary{{"video", kit::Value(record)}});
    // The handlers hold weak pointers because this object owns the request: a strong one would
    // form a cycle and keep both alive.
    std::weak_ptr<DownloadNetTools> weak = weak_from_this();
    std::weak_ptr<DownloadRecord> weakRecord = record;
    request->setProgressHandler([weak, weakRecord](double fraction) {
        auto self = weak.lock();
        auto rec = weakRecord.lock();
        if (self && rec) self->setProgress(rec, fraction);
    });
    request->setFinishedHandler([weak](kit::HttpRequest& r) {
        if (auto self = weak.lock()) self->requestFinished(r);
    });
    request->setFailedHandler([weak](kit::HttpRequest& r) {
        if (auto self = weak.lock()) self->requestFailed(r);
    });
    // Both members are set before start, since requestFinished and requestFailed ignore a request
    // that isn't the current one.
    downloadRequest_ = request;
    transferRecord_ = record;
    request->start();
}

std::optional<std::string> DownloadNetTools::stringWithObject(const kit::Value* value) {
    if (!value) return std::nullopt;
    return value->stringWithObject();
}

std::optional<std::string> DownloadNetTools::videoWithDictionary(const kit::Value& info, int /*type*/,
                                                                 const DownloadRecordRef& record) {
    const kit::Value* rfiles = info.find("rfiles");
    if (!rfiles || !rfiles->isArray()) return std::nullopt;
    // The first usable entry in server order wins, with no ranking by quality. Given "hd", then
    // "vga" with an empty url, then "qvga" with a url, the third is taken.
    for (const kit::Value& entry : *rfiles->array()) {
        if (!entry.isDictionary()) continue;
        auto type = stringWithObject(entry.find("type"));
        if (!type || !isDownloadType(*type)) continue;
        auto url = stringWithObject(entry.find("url"));
        if (!url || url->empty()) continue;
        double bytes = 0;
        // A missing filesize is reported as 0. A missing totaltime is passed on as nil, and
        // DataManager then overwrites the stored duration with it.
        if (auto size = stringWithObject(entry.find("filesize"))) bytes = kit::text::doubleValue(*size);
        auto duration = stringWithObject(entry.find("totaltime"));
        if (auto d = delegateFor(record)) d->downloadFileSize(record, bytes, duration);
        return url;
    }
    return std::nullopt;
}

// ---- The transfer

void DownloadNetTools::setProgress(const DownloadRecordRef& record, double fraction) {
    // With ishave_ off the queue has nothing to run, so the transfer stops at its next progress
    // report. DataManager's isRecordWanted tests the same flag, so that report goes no further.
    if (!ishave_) cancelRequest();
    if (auto d = delegateFor(record)) d->downloadProgress(record, fraction);
}

void DownloadNetTools::requestFinished(kit::HttpRequest& request) {
    if (&request != downloadRequest_.get()) return;
    // Keeps the request alive after the reset below, because request and the path strings taken
    // from it are still used. The members are cleared now so that a report can start the next
    // transfer without finding this one.
    auto keep = downloadRequest_;
    auto record = transferRecord_;
    downloadRequest_.reset();
    transferRecord_.reset();

    // The kit moves only a complete answer into place; this checks the file that landed
    // against the length the server announced, so nothing short or padded counts as done.
    const std::string& destination = request.downloadDestinationPath();
    const auto expected = announcedLength(request);
    const auto actual = kit::Files::size(destination);
    // The sizes must match exactly: with 1000 announced, 990 and 1010 both fail, as does having no
    // file or no announced length.
    if (!expected || !actual || std::int64_t(*actual) != *expected) {
        kit::logWarning("offline", "a download ended without the whole file; it is not kept as finished");
        const std::string& temporary = request.temporaryFileDownloadPath();
        // A landed file goes back to the temporary path to be resumed, unless a partial file is
        // already there or the move fails; then it is removed.
        if (actual && (kit::Files::exists(temporary) || !kit::Files::move(destination, temporary)))
            kit::Files::remove(destination);
        return fail(record);
    }
    // A whole answer that is empty, or shorter than the size the lookup announced, is not the
    // MV (a stub or an error text): it is dropped, so a resume can't build on it.
    const double announced = record ? knownFileSize(record->item().size) : 0;
    // This is a lower bound only: with 5000 announced by the lookup, 4999 bytes are dropped and
    // 5200 are kept.
    if (*actual == 0 || double(*actual) < announced) {
        kit::logWarning("offline", "a download answered " + std::to_string(*actual) +
                                       " bytes, less than its address lookup announced; it is not kept");
        kit::Files::remove(destination);
        return fail(record);
    }
    // If the record is no longer wanted the file stays in place unreported, and the next
    // protocolFinish for that record moves it back or removes it.
    if (auto d = delegateFor(record)) d->downloadFinish(record);
}

void DownloadNetTools::requestFailed(kit::HttpRequest& request) {
    if (&request != downloadRequest_.get()) return;
    // The engine's own cancels end this way, and mean nothing.
    if (request.error().kind == kit::HttpFailure::Cancelled) return;
    // Held for the same reason as in requestFinished: the error is read after the member is reset.
    auto keep = downloadRequest_;
    auto record = transferRecord_;
    downloadRequest_.reset();
    transferRecord_.reset();
    kit::logInfo("offline", "download failed: " + request.error().description);
    fail(record);
}

void DownloadNetTools::cancelRequest() {
    // The move empties the member before the cancel runs, and the handlers are cleared, so a
    // cancelled transfer reports neither success nor failure. Nothing here deletes its partial
    // file.
    if (auto request = std::move(downloadRequest_)) request->clearHandlersAndCancel();
    transferRecord_.reset();
}

// Ends the lookup and transfer of this record alone; another record's work goes on. DataManager
// calls it before deleting files, so nothing writes to them afterwards.
void DownloadNetTools::cancelRequestsForRecord(const DownloadRecordRef& record) {
    if (!record) return;
    if (protocolTools_) protocolTools_->cancelProtocolForObject(record, "video");
    if (lookupRecord_.lock() == record) lookupRecord_.reset();
    if (transferRecord_ == record) cancelRequest();
}

bool DownloadNetTools::isExecuting() const {
    return downloadRequest_ && downloadRequest_->isExecuting();
}

bool DownloadNetTools::isWorkingOn(const DownloadRecordRef& record) const {
    // Needed because an empty lookupRecord_ or transferRecord_ would compare equal to a null
    // record.
    if (!record) return false;
    if (transferRecord_ == record && isExecuting()) return true;
    // The mark alone is not enough: a lookup counts as running only while a protocol request is
    // pending.
    return lookupRecord_.lock() == record && protocolTools_ && protocolTools_->pendingRequestCount() > 0;
}

// Asks the delegate afresh on each call, since any report can change what is wanted. An unwanted
// record that is still being transferred has its transfer cancelled here, so a call may clear
// downloadRequest_ and transferRecord_.
std::shared_ptr<DownloadNetToolsDelegate> DownloadNetTools::delegateFor(const DownloadRecordRef& record) {
    auto d = delegate_.lock();
    if (!d || !record) return nullptr;
    if (d->isRecordWanted(record)) return d;
    if (transferRecord_ == record) cancelRequest();
    return nullptr;
}

void DownloadNetTools::fail(const DownloadRecordRef& record) {
    // DataManager pauses the record and runs the queue from inside this call, which can re-enter
    // startDonwloadRequest. Callers therefore clear their own state first and do nothing after it.
    if (auto d = delegateFor(record)) d->downloadFailed(record);
}

} // namespace qelu
