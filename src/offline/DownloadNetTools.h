#pragma once
// The download engine's network side: the play-address lookup of one record, the one running
// file transfer, and the reachability watch. It reports to its delegate (the DataManager).
//
// Every lookup and transfer carries the record it serves, and every report names it: the
// delegate decides whether the report still matters (a record deleted, paused or replaced
// meanwhile must not take a late answer).

#include "src/offline/DownloadRecordStore.h"
#include "src/protocol/ProtocolTools.h"

#include "kit/base/Value.h"

#include <memory>
#include <optional>
#include <string>

namespace kit {
class HttpRequest;
class Reachability;
} // namespace kit

namespace qelu {

class DownloadNetToolsDelegate {
public:
    virtual ~DownloadNetToolsDelegate() = default;
    // Whether reports about this record are still wanted. When not, the report is dropped
    // and the record's transfer stopped.
    virtual bool isRecordWanted(const DownloadRecordRef& record) = 0;
    virtual void downloadProgress(const DownloadRecordRef&, double /*fraction*/) {}
    virtual void downloadFinish(const DownloadRecordRef&) {}
    virtual void downloadFailed(const DownloadRecordRef&) {}
    virtual void downloadFileSize(const DownloadRecordRef&, double /*bytes*/,
                                  const std::optional<std::string>& /*durationMs*/) {}
    virtual void networkChange(unsigned /*status*/) {}
};

class DownloadNetTools : public ProtocolToolsDelegate, public std::enable_shared_from_this<DownloadNetTools> {
public:
    static constexpr const char* kGetDownloadUrl = "getDownloadUrl";
    static constexpr const char* kLookupPathFormat = "/mobile/%@/?src=3gapi";

    DownloadNetTools();
    ~DownloadNetTools() override;

    [[nodiscard]] static std::shared_ptr<DownloadNetTools> sharedInstance();

    void setDelegate(std::weak_ptr<DownloadNetToolsDelegate> delegate) { delegate_ = std::move(delegate); }

    // Starts watching the network (once, at launch).
    void networkChange();
    // The address lookup for the record, then its transfer.
    void startDonwloadRequest(const DownloadRecordRef& record);
    // Stops the transfer, silently.
    void cancelRequest();
    // Stops the record's lookup and transfer, silently (before its files are removed).
    void cancelRequestsForRecord(const DownloadRecordRef& record);
    [[nodiscard]] bool isExecuting() const;
    // A lookup or transfer of this record is under way.
    [[nodiscard]] bool isWorkingOn(const DownloadRecordRef& record) const;

    [[nodiscard]] bool ishave() const { return ishave_; }
    void setIshave(bool v) { ishave_ = v; }
    [[nodiscard]] const std::string& flvid() const { return flvid_; }

    // ---- Lookup answers
    void protocolFinish(const kit::Dictionary& result) override;
    void protocolError(const kit::Dictionary& error) override;

    // The text form of a value: text stays, a number gives its decimal text, else none.
    [[nodiscard]] static std::optional<std::string> stringWithObject(const kit::Value* value);
    // The address choice over a reply's "info": the first "rfiles" entry typed "wvga", "vga",
    // "qvga" or "qqvga" with a "url". Tells the delegate the entry's size and duration.
    std::optional<std::string> videoWithDictionary(const kit::Value& info, int type,
                                                   const DownloadRecordRef& record);

    // The running transfer (tests and the benchmark look at it).
    [[nodiscard]] std::shared_ptr<kit::HttpRequest> downloadRequest() const { return downloadRequest_; }

private:
    void setUp();
    void reachabilityChanged(const kit::Reachability& monitor);
    void requestFinished(kit::HttpRequest& request);
    void requestFailed(kit::HttpRequest& request);
    void setProgress(const DownloadRecordRef& record, double fraction);
    [[nodiscard]] static DownloadRecordRef recordOf(const kit::Dictionary& info);
    // The delegate when it still wants reports of the record; otherwise the record's
    // transfer is stopped and nullptr returned.
    std::shared_ptr<DownloadNetToolsDelegate> delegateFor(const DownloadRecordRef& record);
    void fail(const DownloadRecordRef& record);

    std::shared_ptr<kit::HttpRequest> downloadRequest_;
    DownloadRecordRef transferRecord_; // whose file downloadRequest_ fetches
    std::weak_ptr<DownloadRecordRef::element_type> lookupRecord_;
    std::weak_ptr<DownloadNetToolsDelegate> delegate_;
    std::shared_ptr<ProtocolTools> protocolTools_;
    std::shared_ptr<kit::Reachability> reachability_;
    bool ishave_ = false;
    bool watching_ = false;
    std::string flvid_;
};

} // namespace qelu
