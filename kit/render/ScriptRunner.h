#pragma once
// Runs automation script actions against a host. The first failing action stops the script
// with "line N: ..." on the error stream; `dump` writes the view tree to the output stream.

#include "kit/render/Script.h"

#include <functional>
#include <iosfwd>
#include <string>

namespace kit::render {

class Host;

// Actions that reach modules outside the kit's core (media, social kits). Each returns
// whether it was carried out; an unset hook makes its action report "not available". They
// start out wired to the kit's media and social stand-ins; tests may replace them.
struct ScriptHooks {
    ScriptHooks();
    std::function<bool(double volume, std::string* why)> setVolume;
    std::function<bool(std::string* why)> routeUnplug;
    std::function<bool(const std::string& kit, const std::string& outcome, std::string* why)> social;

    // The process-wide hooks (a kit::shared instance): modules or the app's start-up set them.
    static ScriptHooks& shared();
};

class ScriptRunner {
public:
    ScriptRunner(Host& host, std::ostream& out, std::ostream& err);

    // Parses and runs. 0 when every action ran (or `quit` ended it early), 1 when an action
    // failed, 2 when the script does not parse (nothing runs then).
    int runText(std::string_view script);
    int run(const ScriptParse& script);
    // One action; false (and a message on the error stream) when it failed.
    bool runAction(const ScriptAction& action);
    // A `quit` action ran.
    [[nodiscard]] bool quitRequested() const { return quit_; }

    // Where `shot` files without a folder go ("" = the current folder).
    void setShotFolder(std::string folder) { shotFolder_ = std::move(folder); }
    // Called after each `shot` with the path written.
    std::function<void(const std::string& path)> onShot;

private:
    bool fail(const ScriptAction& a, const std::string& why);
    bool gesture(const ScriptAction& a, double x1, double y1, double x2, double y2, double seconds,
                 int steps);

    Host& host_;
    std::ostream& out_;
    std::ostream& err_;
    std::string shotFolder_;
    bool quit_ = false;
};

} // namespace kit::render
