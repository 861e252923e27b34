/*
 * Filters log lines by a process-wide minimum level and hands the rest to an installed sink, or to
 * stderr when there is none. The level is atomic and the sink is guarded by a mutex, so logging
 * and reconfiguring may happen on different threads.
 */
#include "kit/base/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace kit {
namespace {

using Sink = std::function<void(LogLevel, std::string_view, std::string_view)>;

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}
Sink& sink() {
    static Sink s;
    return s;
}

LogLevel levelFromEnvironment() {
    const char* env = std::getenv("QELULYRIO_LOG");
    if (!env) return LogLevel::Info;
    std::string v(env);
    if (v == "debug") return LogLevel::Debug;
    if (v == "warning") return LogLevel::Warning;
    if (v == "error") return LogLevel::Error;
    // Matching is exact and case-sensitive; "DEBUG" or an empty value gives Info.
    return LogLevel::Info;
}

std::atomic<int>& minimumLevel() {
    // The environment is read once, on first use; later changes to the variable have no effect,
    // and setLogLevel overrides it.
    static std::atomic<int> level{static_cast<int>(levelFromEnvironment())};
    return level;
}

const char* name(LogLevel level) {
    switch (level) {
    case LogLevel::Debug:
        return "debug";
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    return "?";
}

} // namespace

void log(LogLevel level, std::string_view area, std::string_view message) {
    if (int(level) < minimumLevel().load()) return;
    Sink current;
    {
        std::lock_guard lock(sinkMutex());
        // The copy keeps the callable alive if setLogSink replaces it meanwhile, so the old sink
        // may still receive a line already under way.
        current = sink();
    }
    // Called outside the lock: a sink may log itself.
    if (current) {
        try {
            current(level, area, message);
        } catch (...) {
            // A broken sink must not take the caller down with it.
        }
        return;
    }
    // The views need not end in NUL, so their lengths are passed as precisions.
    std::fprintf(stderr, "[%s] %.*s: %.*s\n", name(level), int(area.size()), area.data(), int(message.size()),
                 message.data());
}

void setLogSink(std::function<void(LogLevel, std::string_view, std::string_view)> s) {
    std::lock_guard lock(sinkMutex());
    sink() = std::move(s);
}

void setLogLevel(LogLevel level) {
    minimumLevel().store(int(level));
}

} // namespace kit
