#pragma once
// The automation script: one action a line, `#` starts a comment line. Parsing is separate
// from running so a script with a typo fails before it touches the app.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit::render {

enum class ScriptOp {
    Tap,           // tap X Y
    Press,         // press X Y SECONDS
    Drag,          // drag X1 Y1 X2 Y2 SECONDS
    Swipe,         // swipe left|right|up|down [X Y]
    Type,          // type TEXT (the rest of the line; "quoted" keeps edge spaces, \" \\ \n escapes)
    Key,           // key NAME
    Wait,          // wait SECONDS
    Settle,        // settle
    Shot,          // shot FILE
    Dump,          // dump
    Echo,          // echo TEXT (the rest of the line, on the output: marks a place in it)
    Net,           // net none|wwan|wifi
    Background,    // background
    Foreground,    // foreground
    MemoryWarning, // memory-warning
    OpenUrl,       // open-url URL
    Push,          // push JSON
    Volume,        // volume X (0..1)
    RouteUnplug,   // route-unplug
    Social,        // social KIT approve|cancel|fail
    Quit,          // quit
};

struct ScriptAction {
    int line = 0;
    ScriptOp op = ScriptOp::Settle;
    std::string command;         // the word as written ("tap", "open-url", ...)
    std::vector<double> numbers; // coordinates, seconds, volume, in the order written
    std::string text;            // typed text, key name, file, mode, URL, JSON, direction, kit
    std::string outcome;         // social: approve|cancel|fail
};

// The names `key` understands.
[[nodiscard]] const std::vector<std::string>& scriptKeyNames();

struct ScriptLine {
    std::optional<ScriptAction> action; // empty for blank and comment lines, and on error
    std::string error;                  // "line N: ..." when the line is not a valid action
};

[[nodiscard]] ScriptLine parseScriptLine(std::string_view line, int lineNumber);

struct ScriptParse {
    std::vector<ScriptAction> actions;
    std::vector<std::string> errors; // one "line N: ..." per bad line
    [[nodiscard]] bool ok() const { return errors.empty(); }
};

[[nodiscard]] ScriptParse parseScript(std::string_view text);

} // namespace kit::render
