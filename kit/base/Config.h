#pragma once
// The settings of the build (config/default.json): hosts, ids, keys, the signing text,
// bundle information and device defaults. Secrets live here, never in the source, and
// are never logged.

#include "kit/base/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

class Config {
public:
    Config() = default;
    explicit Config(Value root) : root_(std::move(root)) {}

    // Reads a JSON settings file; std::nullopt (and *error set) when it can't be read or parsed.
    static std::optional<Config> load(const std::string& path, std::string* error = nullptr);
    // The same from JSON text.
    static std::optional<Config> parse(std::string_view json, std::string* error = nullptr);
    // The file named by --config, else $QELULYRIO_CONFIG, else config/default.json of the source tree.
    static std::string defaultPath();
    // The --config option of the command line (an empty path forgets it).
    static void setCommandLinePath(std::string path);

    // The settings in force for this process (a kit::shared instance; tests replace it).
    // Made from defaultPath() on first use; empty settings (and an error logged) when that
    // file can't be read. The reference stays valid until the shared instances are reset.
    static Config& current();
    static void setCurrent(Config config);

    [[nodiscard]] const Value& root() const { return root_; }
    [[nodiscard]] Value& root() { return root_; }
    // A value by dotted path ("hosts.content", "bundle.display_name"); nullptr when missing.
    [[nodiscard]] const Value* at(std::string_view path) const;
    // Text at a dotted path, or `fallback` when missing or not text.
    [[nodiscard]] std::string text(std::string_view path, std::string_view fallback = {}) const;
    // "hosts.<name>" without a trailing "/".
    [[nodiscard]] std::string host(std::string_view name) const;
    // Points every host at one base URL ("http://127.0.0.1:PORT"): the devserver serves them all.
    void setAllHosts(const std::string& base);

    // The bundle's information values by the platform's names: "CFBundleIdentifier",
    // "CFBundleDisplayName", "CFBundleName", "CFBundleShortVersionString",
    // "CFBundleVersion", "ChannelId". std::nullopt for other names or when unset.
    [[nodiscard]] std::optional<std::string> infoValue(std::string_view key) const;

    // The hosts every build has, in the order settings list them.
    static constexpr const char* kHostNames[] = {"content", "video",   "stat",  "site", "user",
                                                 "app",     "partner", "weibo", "wall"};

private:
    Value root_;
};

// The source tree this build came from (where config/ and resources/ live). Only one file
// is compiled with the path, so objects stay the same whatever folder the tree is in.
[[nodiscard]] const std::string& sourceDirectory();

} // namespace kit
