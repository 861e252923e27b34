/*
 * Turns events and page views into records that go first to a bounded queue in memory and then to
 * a log file, one JSON object per line. The event calls and endLogPageView build a record with its
 * text cut to the limits and hand it to record(), which stamps the time, queues it and writes it.
 * A page view needs a begin and a later end with the same name, paired through openPages_.
 * Recording does not look at started_, so events sent before startWithAppKey are kept too.
 */
#include "kit/services/Analytics.h"

#include "kit/base/FileIO.h"
#include "kit/base/Json.h"
#include "kit/base/Log.h"
#include "kit/base/Shared.h"
#include "kit/base/Text.h"
#include "kit/runtime/RunLoop.h"
#include "kit/storage/Files.h"
#include "kit/storage/Home.h"

#include <cstdio>
#include <sys/stat.h>

namespace kit {

Analytics& Analytics::shared() { return *kit::shared<Analytics>(); }

std::string Analytics::logPath() { return Home::path("Library/Analytics/events.jsonl"); }

std::string Analytics::olderLogPath() { return logPath() + ".1"; }

void Analytics::startWithAppKey(std::string appKey, int reportPolicy, std::string channelId) {
    appKey_ = std::move(appKey);
    policy_ = reportPolicy;
    channel_ = channelId.empty() ? "0" : std::move(channelId);
    started_ = !appKey_.empty();
}

// Length counts bytes of the untrimmed text: 128 pass, 129 are refused. Trimming serves the blank
// test alone, so outer spaces stay in the returned id.
std::optional<std::string> Analytics::checkedId(std::string_view id) const {
    // The service refuses blank and over-long ids; the app never sends one on purpose.
    if (text::trim(id).empty() || id.size() > kMaxIdBytes) {
        logWarning("analytics", "event id refused");
        return std::nullopt;
    }
    return std::string(id);
}

void Analytics::event(std::string_view id) {
    auto checked = checkedId(id);
    if (!checked) return;
    AnalyticsRecord r;
    r.id = *checked;
    record(std::move(r));
}

void Analytics::event(std::string_view id, std::string_view label) {
    auto checked = checkedId(id);
    if (!checked) return;
    AnalyticsRecord r;
    r.id = *checked;
    r.label = std::string(text::prefixBytes(label, kMaxLabelBytes));
    record(std::move(r));
}

void Analytics::event(std::string_view id, const Dictionary& attributes) {
    auto checked = checkedId(id);
    if (!checked) return;
    AnalyticsRecord r;
    r.id = *checked;
    for (const auto& [key, value] : attributes) {
        // Counts accepted attributes, so a skipped value or blank key doesn't use up one of the
        // ten places.
        if (r.attributes.size() == kMaxAttributes) break;
        auto textValue = value.stringWithObject();
        if (!textValue || text::trim(key).empty()) continue;
        // Two long keys can become equal once cut; emplace then keeps the first and drops the
        // later value.
        r.attributes.emplace(std::string(text::prefixBytes(key, kMaxKeyBytes)),
                             std::string(text::prefixBytes(*textValue, kMaxValueBytes)));
    }
    record(std::move(r));
}

void Analytics::beginLogPageView(std::string_view page) {
    if (page.empty()) return;
    // A second begin for a page that is still open restarts its clock.
    openPages_[std::string(page)] = RunLoop::main().now();
}

void Analytics::endLogPageView(std::string_view page) {
    auto it = openPages_.find(page);
    if (it == openPages_.end()) return;
    const double seconds = RunLoop::main().now() - it->second;
    // Closed before the length test, so a view of 0.4 s is forgotten as well as unrecorded; the
    // next end needs a new begin. Exactly 1 s is recorded.
    openPages_.erase(it);
    if (seconds < kMinPageViewSeconds) return;
    AnalyticsRecord r;
    r.kind = AnalyticsRecord::Kind::PageView;
    r.id = std::string(text::prefixBytes(page, kMaxIdBytes));
    r.duration = seconds;
    record(std::move(r));
}

std::vector<AnalyticsRecord> Analytics::events(std::string_view id) const {
    std::vector<AnalyticsRecord> out;
    for (const auto& r : records_)
        if (r.kind == AnalyticsRecord::Kind::Event && r.id == id) out.push_back(r);
    return out;
}

std::vector<AnalyticsRecord> Analytics::pageViews(std::string_view page) const {
    std::vector<AnalyticsRecord> out;
    for (const auto& r : records_)
        if (r.kind == AnalyticsRecord::Kind::PageView && r.id == page) out.push_back(r);
    return out;
}

void Analytics::record(AnalyticsRecord r) {
    r.time = RunLoop::main().now();
    Value line;
    line["type"] = r.kind == AnalyticsRecord::Kind::Event ? "event" : "page";
    line["id"] = r.id;
    line["time"] = r.time;
    if (r.label) line["label"] = *r.label;
    if (!r.attributes.empty()) {
        Dictionary attributes;
        for (const auto& [k, v] : r.attributes) attributes[k] = v;
        line["attributes"] = std::move(attributes);
    }
    if (r.kind == AnalyticsRecord::Kind::PageView) line["duration"] = r.duration;
    // The record is moved away here, so the JSON line has to be complete by now. Queued ahead of
    // the file work, it stays readable in memory even when the disk write fails.
    records_.push_back(std::move(r));
    if (records_.size() > kMaxRecords) records_.pop_front();

    // Fire and forget: a log that can't be written loses the line, never the app's work.
    const std::string path = logPath();
    if (!Files::createDirectories(Home::path("Library/Analytics"))) return;
    // Never through a link put in the log's place.
    if (!appendToOwnFile(path, json::write(line) + '\n')) return;
    // Size is tested after the append, so a log can pass the limit by part of its last line before
    // it is renamed over the older one.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && std::size_t(st.st_size) >= kMaxLogBytes)
        std::rename(path.c_str(), olderLogPath().c_str());
}

} // namespace kit
