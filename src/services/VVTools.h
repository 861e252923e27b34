#pragma once
// View statistics: every MV the player starts is reported to the statistics server. A live
// report that fails waits in Documents/"vv.db" and is sent again, newest first and one at a
// time, whenever the app becomes active with a network: each stored report that the server
// takes is deleted and the next one goes out.
//
// A stored report leaves the table only once the server has taken it, so a process killed in
// the middle of the chain loses nothing; and only one stored report is ever in flight, so a
// second becoming-active during the chain neither sends the same row twice nor starts a
// second chain.

#include "src/protocol/ProtocolTools.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qelu {

class DatabaseOperation;

class VVTools : public ProtocolToolsDelegate, public std::enable_shared_from_this<VVTools> {
public:
    static constexpr const char* kProtocol = "reportVV";
    static constexpr const char* kDatabaseName = "vv.db";
    // The info key of a stored report: the row it was read from (never sent).
    static constexpr const char* kRowKey = "rowid";

    VVTools();
    ~VVTools() override;

    // The process-wide instance; the database and its table exist from its first use.
    [[nodiscard]] static std::shared_ptr<VVTools> sharedInstance();

    // Sends one report; the player's live reports carry the date "".
    void reportVV(const std::optional<std::string>& flvid, const std::optional<std::string>& cid,
                  const std::optional<std::string>& textid, const std::string& date);
    // With a network and no stored report in flight: sends the newest stored report.
    void reportOfflineVV();

    // The report URL on the statistics server.
    [[nodiscard]] static std::string getVVUrlWithVid(const std::string& flvid, const std::string& cid,
                                                     const std::string& textid);
    // "client_info:model=…&…&client_info:op=…", each value URL-encoded.
    [[nodiscard]] static std::string getVVClientInfo();
    // The video's page on the site: "/u<N>/v_<textid>.html" with N = flvid mod 88 + 11.
    [[nodiscard]] static std::string pageUrl(const std::string& flvid, const std::string& textid);

    // Stores a report with the date now ("%f" seconds since 1970).
    void addVVWithCid(const std::optional<std::string>& cid, const std::optional<std::string>& textid,
                      const std::optional<std::string>& flvid);
    // Deletes the one stored row a resend was read from.
    void removeVVWithFlvid(std::int64_t rowid);

    void protocolFinish(const kit::Dictionary& result) override;
    void protocolError(const kit::Dictionary& error) override;

    [[nodiscard]] bool isStoredReportInFlight() const { return storedInFlight_; }
    [[nodiscard]] DatabaseOperation& db() { return *db_; }

private:
    void start();
    void send(const std::optional<std::string>& flvid, const std::optional<std::string>& cid,
              const std::optional<std::string>& textid, const std::optional<std::string>& date,
              std::optional<std::int64_t> rowid);

    std::shared_ptr<ProtocolTools> protocolTools_;
    std::unique_ptr<DatabaseOperation> db_;
    bool started_ = false;
    bool storedInFlight_ = false;
};

} // namespace qelu
