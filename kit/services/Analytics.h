#pragma once
// Usage and crash reporting: fire-and-forget events and page views, kept within the
// service's limits (id non-blank and at most 128 UTF-8 bytes; label at most 256 bytes; at
// most 10 attributes, keys at most 128 and values at most 256 bytes; longer text is cut on a
// character boundary; page views shorter than 1 s are not recorded). Each record is appended
// as one JSON line to Library/Analytics/events.jsonl; tests read the records back. Both stay
// bounded however long the app runs: memory keeps the newest kMaxRecords, and a log past
// kMaxLogBytes becomes events.jsonl.1 (replacing the one before) and a new log starts.

#include "kit/base/Value.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

struct AnalyticsRecord {
    enum class Kind { Event, PageView };
    Kind kind = Kind::Event;
    std::string id; // event id or page name
    std::optional<std::string> label;
    std::map<std::string, std::string> attributes;
    double duration = 0; // page views, seconds
    double time = 0;     // kit clock
};

class Analytics {
public:
    static constexpr std::size_t kMaxIdBytes = 128;
    static constexpr std::size_t kMaxLabelBytes = 256;
    static constexpr std::size_t kMaxAttributes = 10;
    static constexpr std::size_t kMaxKeyBytes = 128;
    static constexpr std::size_t kMaxValueBytes = 256;
    static constexpr double kMinPageViewSeconds = 1.0;
    static constexpr std::size_t kMaxRecords = 2000;
    static constexpr std::size_t kMaxLogBytes = 256 * 1024;

    // The process-wide service (a kit::shared instance).
    static Analytics& shared();

    void setCrashReportEnabled(bool on) { crashReports_ = on; }
    [[nodiscard]] bool isCrashReportEnabled() const { return crashReports_; }
    void setAppVersion(std::string version) { version_ = std::move(version); }
    [[nodiscard]] const std::string& appVersion() const { return version_; }
    void startWithAppKey(std::string appKey, int reportPolicy, std::string channelId);
    [[nodiscard]] bool isStarted() const { return started_; }
    [[nodiscard]] const std::string& appKey() const { return appKey_; }
    [[nodiscard]] int reportPolicy() const { return policy_; }
    [[nodiscard]] const std::string& channelId() const { return channel_; }

    void event(std::string_view id);
    void event(std::string_view id, std::string_view label);
    // Values are texts; numbers are taken in their text form, other kinds are left out.
    void event(std::string_view id, const Dictionary& attributes);
    void beginLogPageView(std::string_view page);
    void endLogPageView(std::string_view page);

    // --- read-back ---
    // The newest records, oldest first.
    [[nodiscard]] const std::deque<AnalyticsRecord>& records() const { return records_; }
    [[nodiscard]] std::vector<AnalyticsRecord> events(std::string_view id) const;
    [[nodiscard]] std::vector<AnalyticsRecord> pageViews(std::string_view page) const;
    void clearRecords() { records_.clear(); }
    [[nodiscard]] static std::string logPath();
    // Where the log goes once it is full: the records just before the current log's.
    [[nodiscard]] static std::string olderLogPath();

private:
    void record(AnalyticsRecord r);
    std::optional<std::string> checkedId(std::string_view id) const;

    bool crashReports_ = false;
    std::string version_;
    bool started_ = false;
    std::string appKey_;
    int policy_ = 0;
    std::string channel_;
    std::map<std::string, double, std::less<>> openPages_;
    std::deque<AnalyticsRecord> records_;
};

} // namespace kit
