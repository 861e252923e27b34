/*
 * Turns script text into a list of checked actions and a list of error messages, without running
 * anything. The text is cut at newlines, and each line is trimmed, split into words and matched
 * against a table of commands. A switch on the matched command then checks its arguments and fills
 * the action. A bad line adds an error and parsing goes on, so one pass reports the bad lines
 * together. Word views point into the caller's text, while finished actions hold their own
 * strings.
 */
#include "kit/render/Script.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kit::render {

namespace {

// Carriage returns count as blanks here, so lines ending in CR LF parse like those ending in LF.
// The result is a view into the same text and lives no longer than it does.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Whitespace-separated words; a word starting with '#' ends the line (a trailing comment).
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        // Only a '#' at the start of a word ends the list: "tap 1 2 # note" gives three words,
        // while "a#b" stays one word.
        if (i >= s.size() || s[i] == '#') break;
        const std::size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t')
            ++i;
        out.push_back(s.substr(start, i - start));
    }
    return out;
}

std::optional<double> number(std::string_view w) {
    // from_chars does not accept a leading plus sign, so it is dropped first.
    if (!w.empty() && w.front() == '+') w.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    // The whole word must be consumed, so "12px" is refused. from_chars also reads "inf" and
    // "nan", which the finite check turns away.
    if (ec != std::errc() || end != w.data() + w.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The text after the command word: verbatim, or unquoted when it is one "quoted" string.
std::optional<std::string> restText(std::string_view rest, std::string& why) {
    rest = trim(rest);
    // Without a quote at both ends the text is kept as it is, backslashes included. The size check
    // stops a lone quote from counting as both ends.
    if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') return std::string(rest);
    std::string out;
    for (std::size_t i = 1; i + 1 < rest.size(); ++i) {
        char c = rest[i];
        if (c == '\\') {
            // The last character is the closing quote, so a backslash just before it has nothing
            // left to escape.
            if (i + 2 >= rest.size()) {
                why = "a backslash ends the quoted text";
                return std::nullopt;
            }
            c = rest[++i];
            if (c == 'n')
                c = '\n';
            else if (c == 't')
                c = '\t';
        }
        out += c;
    }
    return out;
}

// One row per command: the word to match, the operation it selects and the usage text shown in
// argument errors. A new command needs a row here and a case in the switch of parseScriptLine.
struct Spec {
    const char* name;
    ScriptOp op;
    const char* usage;
};

constexpr Spec kSpecs[] = {
    {"tap", ScriptOp::Tap, "tap X Y"},
    {"press", ScriptOp::Press, "press X Y SECONDS"},
    {"drag", ScriptOp::Drag, "drag X1 Y1 X2 Y2 SECONDS"},
    {"swipe", ScriptOp::Swipe, "swipe left|right|up|down [X Y]"},
    {"type", ScriptOp::Type, "type TEXT"},
    {"key", ScriptOp::Key, "key NAME"},
    {"wait", ScriptOp::Wait, "wait SECONDS"},
    {"settle", ScriptOp::Settle, "settle"},
    {"shot", ScriptOp::Shot, "shot FILE"},
    {"dump", ScriptOp::Dump, "dump"},
    {"echo", ScriptOp::Echo, "echo TEXT"},
    {"net", ScriptOp::Net, "net none|wwan|wifi"},
    {"background", ScriptOp::Background, "background"},
    {"foreground", ScriptOp::Foreground, "foreground"},
    {"memory-warning", ScriptOp::MemoryWarning, "memory-warning"},
    {"open-url", ScriptOp::OpenUrl, "open-url URL"},
    {"push", ScriptOp::Push, "push JSON"},
    {"volume", ScriptOp::Volume, "volume X"},
    {"route-unplug", ScriptOp::RouteUnplug, "route-unplug"},
    {"social", ScriptOp::Social, "social KIT approve|cancel|fail"},
    {"quit", ScriptOp::Quit, "quit"},
};

bool oneOf(std::string_view w, std::initializer_list<std::string_view> set) {
    return std::find(set.begin(), set.end(), w) != set.end();
}

} // namespace

const std::vector<std::string>& scriptKeyNames() {
    // Names are lower case because the parser lowers the typed word before searching. The static
    // list is built once, so the returned reference stays valid.
    static const std::vector<std::string> names = {"return", "enter", "backspace", "delete", "tab",  "escape",
                                                   "home",   "left",  "right",     "up",     "down", "space"};
    return names;
}

// Blank and comment lines return with neither action nor error. A valid line sets only the action,
// and a bad one only the error.
ScriptLine parseScriptLine(std::string_view raw, int lineNumber) {
    ScriptLine out;
    const std::string_view line = trim(raw);
    if (line.empty() || line.front() == '#') return out;

    const std::string prefix = "line " + std::to_string(lineNumber) + ": ";
    const auto all = words(line);
    if (all.empty()) return out;
    const std::string_view name = all.front();
    const Spec* spec = nullptr;
    for (const auto& s : kSpecs)
        if (name == s.name) spec = &s;
    if (!spec) {
        out.error = prefix + "unknown command '" + std::string(name) + "'";
        return out;
    }
    // Needs spec, so it is defined after the unknown command check. It returns a copy of out whose
    // action is still empty, so a half-filled action never leaves the function.
    auto fail = [&](const std::string& why) {
        out.error = prefix + why + " (usage: " + spec->usage + ")";
        return out;
    };

    ScriptAction a;
    a.line = lineNumber;
    a.op = spec->op;
    a.command = spec->name;
    const std::vector<std::string_view> args(all.begin() + 1, all.end());
    // The line is already trimmed, so the command word starts at position 0 and can be cut off by
    // its length. Unlike args, this text keeps inner spacing and any '#': "echo a # b" echoes "a #
    // b".
    const std::string_view rest = trim(line.substr(name.size()));

    // Reads the words as numbers; `count` of them exactly.
    auto numbers = [&](std::size_t count) -> bool {
        // A failed call may leave some numbers already stored, so callers must return an error
        // rather than go on with the action.
        if (args.size() != count) return false;
        for (auto w : args) {
            const auto v = number(w);
            if (!v) return false;
            a.numbers.push_back(*v);
        }
        return true;
    };
    auto noArgs = [&] { return args.empty(); };

    switch (spec->op) {
    case ScriptOp::Tap:
        if (!numbers(2)) return fail("expected two numbers");
        break;
    case ScriptOp::Press:
    case ScriptOp::Drag: {
        const std::size_t n = spec->op == ScriptOp::Press ? 3 : 5;
        if (!numbers(n)) return fail("expected " + std::to_string(n) + " numbers");
        // Seconds come last in both commands, and the exact count check guarantees that there is a
        // last number. Coordinates may be negative; zero seconds is accepted.
        if (a.numbers.back() < 0) return fail("seconds must not be negative");
        break;
    }
    case ScriptOp::Swipe:
        if (args.empty() || !oneOf(args[0], {"left", "right", "up", "down"}))
            return fail("expected a direction");
        a.text = std::string(args[0]);
        // Three words mean a direction plus a point, so "swipe left 10 20" stores 10 and 20. With
        // the direction alone, numbers stays empty, which tells the runner that no point was
        // given.
        if (args.size() == 3) {
            const auto x = number(args[1]), y = number(args[2]);
            if (!x || !y) return fail("expected numbers for X Y");
            a.numbers = {*x, *y};
        } else if (args.size() != 1) {
            return fail("expected a direction and an optional point");
        }
        break;
    case ScriptOp::Type: {
        std::string why;
        auto t = restText(rest, why);
        if (!t) return fail(why);
        // Checked after unquoting, so a pair of quotes with nothing between them is refused, while
        // quoted spaces are accepted.
        if (t->empty()) return fail("nothing to type");
        a.text = std::move(*t);
        break;
    }
    case ScriptOp::Key: {
        if (args.size() != 1) return fail("expected one key name");
        std::string k(args[0]);
        // Key names ignore case, so "Return" is stored as "return". The unsigned char parameter
        // matters because tolower must not be given a negative value.
        std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        const auto& names = scriptKeyNames();
        if (std::find(names.begin(), names.end(), k) == names.end()) {
            std::string known;
            for (const auto& n : names)
                known += (known.empty() ? "" : ", ") + n;
            out.error = prefix + "unknown key '" + std::string(args[0]) + "' (keys: " + known + ")";
            return out;
        }
        a.text = k;
        break;
    }
    case ScriptOp::Wait:
        if (!numbers(1)) return fail("expected seconds");
        if (a.numbers[0] < 0) return fail("seconds must not be negative");
        break;
    case ScriptOp::Volume:
        if (!numbers(1)) return fail("expected a volume");
        if (a.numbers[0] < 0 || a.numbers[0] > 1) return fail("volume must be between 0 and 1");
        break;
    case ScriptOp::Echo:
        if (rest.empty()) return fail("nothing to echo");
        a.text = std::string(rest);
        break;
    case ScriptOp::Shot: {
        std::string why;
        auto t = restText(rest, why);
        // A missing result carries its reason in why; an empty one leaves why blank and needs its
        // own message.
        if (!t || t->empty()) return fail(t ? "expected a file name" : why);
        a.text = std::move(*t);
        break;
    }
    case ScriptOp::Net:
        if (args.size() != 1 || !oneOf(args[0], {"none", "wwan", "wifi"})) return fail("expected a network");
        a.text = std::string(args[0]);
        break;
    case ScriptOp::OpenUrl:
        if (args.size() != 1) return fail("expected one URL");
        a.text = std::string(args[0]);
        break;
    case ScriptOp::Push:
        // JSON may hold '#' and spaces: the whole rest of the line.
        if (rest.empty()) return fail("expected a JSON object");
        a.text = std::string(rest);
        break;
    case ScriptOp::Social:
        if (args.size() != 2 || !oneOf(args[1], {"approve", "cancel", "fail"}))
            return fail("expected a kit and an outcome");
        a.text = std::string(args[0]);
        a.outcome = std::string(args[1]);
        break;
    case ScriptOp::Settle:
    case ScriptOp::Dump:
    case ScriptOp::Background:
    case ScriptOp::Foreground:
    case ScriptOp::MemoryWarning:
    case ScriptOp::RouteUnplug:
    case ScriptOp::Quit:
        if (!noArgs()) return fail("takes no arguments");
        break;
    }
    out.action = std::move(a);
    return out;
}

// Lines count from 1, and blank and comment lines are counted too, so numbers in errors and
// actions match the script as written.
ScriptParse parseScript(std::string_view text) {
    ScriptParse out;
    int lineNumber = 0;
    std::size_t pos = 0;
    // The bound includes the end itself: after a final newline pos equals the size, and substr
    // gives one last empty line that adds nothing.
    while (pos <= text.size()) {
        const std::size_t nl = text.find('\n', pos);
        const std::string_view line =
            text.substr(pos, nl == std::string_view::npos ? text.size() - pos : nl - pos);
        ++lineNumber;
        auto parsed = parseScriptLine(line, lineNumber);
        if (!parsed.error.empty())
            out.errors.push_back(std::move(parsed.error));
        else if (parsed.action)
            out.actions.push_back(std::move(*parsed.action));
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return out;
}

} // namespace kit::render
