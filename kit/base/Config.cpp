/*
 * Turns a JSON object into settings that are looked up by dotted path, and holds the one set in
 * force for the process. Loading goes from a path through the file reader to the parser, and a
 * failure comes back as a text that says why. The process-wide set is loaded on first use from the
 * default path, so a path from the command line counts only if it is stored before that. Lookups
 * of texts, hosts and bundle values share one path walk.
 */
#include "kit/base/Config.h"

#include "kit/base/FileIO.h"
#include "kit/base/Json.h"
#include "kit/base/Log.h"
#include "kit/base/Shared.h"

#include <cstdlib>
#include <mutex>


namespace kit {
namespace {

std::mutex& pathMutex() {
    static std::mutex m;
    return m;
}
std::string& commandLinePath() {
    static std::string path;
    return path;
}

// The settings file is read on the first look, unless settings were set before it: a test
// or a host that sets its own never reads a file it would throw away.
struct CurrentConfig {
    Config& get() {
        // call_once makes other callers wait until the first load has finished, so none sees
        // half-loaded settings. A failed load uses up the flag too: the file is not tried again
        // and the empty settings stay.
        std::call_once(once, [this] {
            std::string path = Config::defaultPath();
            std::string error;
            if (auto loaded = Config::load(path, &error))
                config = std::move(*loaded);
            else
                logError("config", error); // says which file and why; never a value from it
        });
        return config;
    }
    void set(Config c) {
        // Spends the flag with an empty call, so a later get() can't load the file over the
        // settings given here.
        std::call_once(once, [] {});
        config = std::move(c);
    }

private:
    std::once_flag once;
    Config config;
};

std::string stripTrailingSlashes(std::string s) {
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    return s;
}

} // namespace

std::optional<Config> Config::parse(std::string_view text, std::string* error) {
    std::string why;
    auto v = json::parse(text, &why);
    if (!v) {
        if (error) *error = "settings are not JSON (" + why + ")";
        return std::nullopt;
    }
    if (!v->isDictionary()) {
        if (error) *error = "settings are not a JSON object";
        return std::nullopt;
    }
    return Config(std::move(*v));
}

std::optional<Config> Config::load(const std::string& path, std::string* error) {
    auto text = readTextFile(path);
    if (!text) {
        if (error) *error = "can't read the settings file " + path;
        return std::nullopt;
    }
    std::string why;
    auto config = parse(*text, &why);
    if (!config && error) *error = path + ": " + why;
    return config;
}

std::string Config::defaultPath() {
    {
        std::lock_guard lock(pathMutex());
        if (!commandLinePath().empty()) return commandLinePath();
    }
    // A variable that is set but empty counts as not set.
    if (const char* env = std::getenv("QELULYRIO_CONFIG"); env && *env) return env;
    return sourceDirectory() + "/config/default.json";
}

void Config::setCommandLinePath(std::string path) {
    std::lock_guard lock(pathMutex());
    commandLinePath() = std::move(path);
}

Config& Config::current() {
    return shared<CurrentConfig>()->get();
}

void Config::setCurrent(Config config) {
    shared<CurrentConfig>()->set(std::move(config));
}

const Value* Config::at(std::string_view path) const {
    const Value* v = &root_;
    while (v) {
        // For "bundle.build" the first round finds "bundle" and leaves "build"; the second sees no
        // dot, so substr takes the whole rest and its result is the answer, null included.
        auto dot = path.find('.');
        v = v->find(path.substr(0, dot));
        if (dot == std::string_view::npos) return v;
        path.remove_prefix(dot + 1);
    }
    return nullptr;
}

std::string Config::text(std::string_view path, std::string_view fallback) const {
    auto* v = at(path);
    if (!v || !v->isString()) return std::string(fallback);
    return *v->string();
}

std::string Config::host(std::string_view name) const {
    return stripTrailingSlashes(text(std::string("hosts.") + std::string(name)));
}

void Config::setAllHosts(const std::string& base) {
    std::string url = stripTrailingSlashes(base);
    if (!root_.isDictionary()) root_ = Value(Dictionary{});
    Value& hosts = root_["hosts"];
    if (!hosts.isDictionary()) hosts = Value(Dictionary{});
    // This loop makes sure the built-in names exist; the next one also overwrites further hosts
    // the settings list, so none keeps its old address.
    for (const char* name : kHostNames)
        hosts[name] = url;
    for (auto& [name, value] : *hosts.dictionary())
        value = url;
}

std::optional<std::string> Config::infoValue(std::string_view key) const {
    std::string_view path;
    if (key == "CFBundleIdentifier")
        path = "bundle.identifier";
    else if (key == "CFBundleDisplayName" || key == "CFBundleName")
        path = "bundle.display_name";
    else if (key == "CFBundleShortVersionString")
        path = "bundle.short_version";
    else if (key == "CFBundleVersion")
        path = "bundle.build";
    else if (key == "ChannelId")
        path = "bundle.channel";
    else
        return std::nullopt;
    auto* v = at(path);
    if (!v) return std::nullopt;
    return v->stringWithObject();
}

} // namespace kit
