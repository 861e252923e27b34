#pragma once
// The app's log. Lines go to stderr (and to a capture sink in tests). Secrets never
// reach it: callers log names and outcomes, not credentials.

#include <functional>
#include <string>
#include <string_view>

namespace kit {

enum class LogLevel { Debug, Info, Warning, Error };

void log(LogLevel level, std::string_view area, std::string_view message);
inline void logInfo(std::string_view area, std::string_view m) { log(LogLevel::Info, area, m); }
inline void logWarning(std::string_view area, std::string_view m) { log(LogLevel::Warning, area, m); }
inline void logError(std::string_view area, std::string_view m) { log(LogLevel::Error, area, m); }

// Replaces where log lines go (nullptr restores stderr). Thread-safe.
void setLogSink(std::function<void(LogLevel, std::string_view area, std::string_view message)> sink);
// Lines below this level are dropped (default Info; QELULYRIO_LOG=debug lowers it).
void setLogLevel(LogLevel level);

} // namespace kit
