/*
 * Runs the app as a child process on an X display of its own, with a devserver inside the test
 * process, and drives it with synthetic mouse input. The constructor prepares the folder, display,
 * server and settings; when one cannot be had it stops there and leaves the reason in
 * unavailable_. After launch(), commands go down a pipe to the app, and the view tree comes back
 * as text that parseDump turns into nodes. Those round trips also pace the waits: until() and
 * untilScreen() ask for a dump between looks. Teardown goes from the app to the display, the
 * server and the folder.
 */
#include "WindowSession.h"

#include "kit/base/Config.h"
#include "kit/base/Json.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

extern char** environ;

namespace window_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool isExecutable(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), X_OK) == 0;
}

// The program on PATH, or "".
std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    // With PATH unset, the two usual system folders are searched instead.
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (isExecutable(dir + "/" + name)) return dir + "/" + name;
    return {};
}

// Spawns `argv` with the given descriptors as its 0, 1 and 2 (-1: /dev/null) and `extraEnv` added.
int spawn(const std::vector<std::string>& argv, int in, int out, int err,
          const std::vector<std::string>& extraEnv, int keepFd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int fds[3] = {in, out, err};
    for (int i = 0; i < 3; ++i) {
        if (fds[i] >= 0)
            posix_spawn_file_actions_adddup2(&actions, fds[i], i);
        else
            posix_spawn_file_actions_addopen(&actions, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // The child finds this one as descriptor 3, the number startXvfb names after -displayfd.
    if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        envText.emplace_back(*e);
    for (const auto& e : extraEnv) {
        // The key keeps its "=", so replacing DISPLAY= leaves a variable such as DISPLAY_NAME=
        // alone. An entry must therefore hold an "=".
        const std::string key = e.substr(0, e.find('=') + 1);
        std::erase_if(envText, [&](const std::string& v) { return v.rfind(key, 0) == 0; });
        envText.push_back(e);
    }
    // Pointers are taken once envText is complete: adding to it could move the strings and leave
    // earlier pointers dangling.
    std::vector<char*> env;
    for (auto& e : envText)
        env.push_back(e.data());
    env.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a path to the program. It returns an
    // error number, which becomes -1 here.
    const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Text of `name="..."` (escapes undone) or the word after `name=` in a dump line's tail.
std::string attribute(const std::string& tail, const std::string& name) {
    // The leading space makes the name match from its start: "state" does not match inside "
    // substate=".
    const std::string key = " " + name + "=";
    const auto at = tail.find(key);
    if (at == std::string::npos) return {};
    std::size_t i = at + key.size();
    std::string out;
    if (i < tail.size() && tail[i] == '"') {
        for (++i; i < tail.size() && tail[i] != '"'; ++i) {
            // A backslash is dropped and the character after it taken as it is, so an escaped
            // quote does not end the text.
            if (tail[i] == '\\' && i + 1 < tail.size()) ++i;
            out += tail[i];
        }
        return out;
    }
    while (i < tail.size() && tail[i] != ' ')
        out += tail[i++];
    return out;
}

} // namespace

// ---- the dump

bool DumpNode::visible() const {
    // A hidden or transparent ancestor hides the view too, whatever its own line says. Alphas are
    // tested one by one, not multiplied.
    for (const DumpNode* n = this; n; n = n->parent)
        if (n->hidden || n->alpha < 0.01) return false;
    return true;
}

bool DumpNode::still() const {
    // An ancestor still on its way carries its children along, so a button in a sliding panel is
    // not still although its own line has no "drawn=(" part.
    for (const DumpNode* n = this; n; n = n->parent)
        if (n->drawnElsewhere) return false;
    return true;
}

const DumpNode* DumpNode::find(const std::function<bool(const DumpNode&)>& match) const {
    // Depth first with the node itself included, so the match that comes first in the dump wins.
    if (match(*this)) return this;
    for (const auto& c : children)
        if (const DumpNode* hit = c->find(match)) return hit;
    return nullptr;
}

const DumpNode* DumpNode::findClass(const std::string& name) const {
    return find([&](const DumpNode& n) { return n.cls == name; });
}

const DumpNode* DumpNode::button(const std::string& prefix) const {
    return find([&](const DumpNode& n) { return n.cls == "Button" && n.image.rfind(prefix, 0) == 0; });
}

std::string DumpNode::attr(const std::string& name) const {
    return attribute(line, name);
}

Dump parseDump(const std::string& text) {
    // Groups: 1 the indent, 2 the class, 3 to 6 the frame, 7 and 8 the absolute position, 9 tag,
    // 10 hidden, 11 alpha, 12 the remaining attributes. Static, so the pattern is compiled once
    // and not at each dump of a polling loop.
    static const std::regex lineRe(
        R"(^( *)(\S+) frame=\(([^,]*),([^,]*),([^,]*),([^)]*)\) abs=\(([^,]*),([^)]*)\) tag=(-?\d+) hidden=([01]) alpha=(\S+)(.*)$)");
    Dump out;
    out.text = text;
    std::vector<DumpNode*> stack;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        // Lines of another form are passed over and leave the tree as it is.
        if (!std::regex_match(line, m, lineRe)) continue;
        auto n = std::make_unique<DumpNode>();
        // Two spaces of indent make one level: four spaces give depth 2.
        n->depth = int(m[1].length() / 2);
        n->cls = m[2];
        n->x = std::stod(m[3]);
        n->y = std::stod(m[4]);
        n->w = std::stod(m[5]);
        n->h = std::stod(m[6]);
        n->absX = std::stod(m[7]);
        n->absY = std::stod(m[8]);
        n->tag = std::stoi(m[9]);
        n->hidden = m[10] == "1";
        n->alpha = std::stod(m[11]);
        const std::string tail = m[12];
        n->line = tail;
        n->drawnElsewhere = tail.find(" drawn=(") != std::string::npos;
        n->text = attribute(tail, "text");
        n->image = attribute(tail, "image");
        n->state = attribute(tail, "state");
        // What remains on top is the nearest shallower node, the parent. For depths 0, 1, 2, 1 the
        // last line pops the 2 and the first 1 and lands under the 0.
        while (!stack.empty() && stack.back()->depth >= n->depth)
            stack.pop_back();
        // The node itself stays in place when its unique_ptr moves into the tree, so this pointer
        // remains valid for the stack and for the parent links.
        DumpNode* raw = n.get();
        if (stack.empty()) {
            // A second root is not pushed, so the stack stays empty and its descendants are
            // dropped here as well.
            if (out.root) continue; // one tree
            out.root = std::move(n);
        } else {
            raw->parent = stack.back();
            stack.back()->children.push_back(std::move(n));
        }
        stack.push_back(raw);
    }
    return out;
}

double Screen::brightness(int x0, int y0, int x1, int y1) const {
    // The mean of the red, green and blue values, from 0 to 255, over every second pixel in both
    // directions; x1 and y1 are left out. A pixel 0x204060 adds 32 + 64 + 96 = 192 over 3
    // channels, which is 64. An empty region gives 0.
    double sum = 0;
    int count = 0;
    for (int y = y0; y < y1; y += 2)
        for (int x = x0; x < x1; x += 2) {
            const std::uint32_t p = at(x, y);
            sum += double((p >> 16) & 0xFF) + double((p >> 8) & 0xFF) + double(p & 0xFF);
            count += 3;
        }
    return count ? sum / count : 0;
}

// ---- X

struct WindowSession::X {
    Display* display = nullptr;
    ~X() {
        if (display) XCloseDisplay(display);
    }
    // The app's top-level window, found by its title.
    Window appWindow() const {
        // Only direct children of the root are looked at: the session starts no window manager
        // that would put the app's window inside a frame. 0 means not found.
        Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            if (XFetchName(display, children[i], &name) && name) {
                if (std::string(name) == "QeluLyrio") found = children[i];
                XFree(name);
            }
        }
        if (children) XFree(children);
        return found;
    }
};

// ---- the session

WindowSession::WindowSession() {
    const std::string xvfb = onPath("Xvfb");
    if (xvfb.empty()) {
        unavailable_ = "Xvfb is not installed (scripts/deps.sh installs it)";
        return;
    }
    if (!isExecutable(QELU_APP_BINARY)) {
        unavailable_ = std::string("the app is not built: ") + QELU_APP_BINARY;
        return;
    }
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char pattern[] = "/tmp/qelulyrio-window.XXXXXX";
    if (!::mkdtemp(pattern)) {
        unavailable_ = "no temporary folder";
        return;
    }
    dir_ = pattern;
    home_ = dir_ + "/home";
    config_ = dir_ + "/config.json";
    logPath_ = dir_ + "/app.log";
    if (!startXvfb()) return;

    // The devserver with short clips of the lowest quality, made on the first request.
    auto loaded = kit::Config::load(kit::Config::defaultPath());
    if (!loaded) {
        unavailable_ = "cannot read the default settings";
        return;
    }
    kit::Config::setCurrent(*loaded);
    devserver::ServerConfig sc;
    sc.dataFolder = dir_ + "/media";
    server_ = std::make_unique<devserver::Server>(sc);
    server_->withCatalogue([](devserver::Catalogue& c) {
        // 90 s leaves room for a seek: a drag to 0.7 of the progress bar lands near 63 s.
        for (auto& mv : c.mvs)
            mv.durationMs = 90000;
    });
    if (!server_->start(0)) {
        unavailable_ = "the devserver did not start";
        return;
    }
    // The app gets its own copy of the settings with the hosts pointing at this server, so it is
    // made once the server has started and baseUrl() can be asked.
    kit::Config appConfig = *loaded;
    appConfig.setAllHosts(server_->baseUrl());
    std::ofstream(config_) << kit::json::write(appConfig.root()) << '\n';
}

WindowSession::~WindowSession() {
    // The app goes first, as it uses both the display and the server. After a constructor that
    // stopped early, the later steps check what was really made.
    stopApp();
    // The connection must close while Xvfb still runs: Xlib ends the whole process by default when
    // it finds its server gone.
    x_.reset();
    if (xvfbPid_ > 0) {
        ::kill(xvfbPid_, SIGTERM);
        ::waitpid(xvfbPid_, nullptr, 0);
    }
    if (server_) server_->stop();
    if (!dir_.empty()) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

bool WindowSession::startXvfb() {
    // A display of our own: the first from 100 on whose server starts (another may hold one).
    const char* first = std::getenv("QELU_TEST_DISPLAY_FIRST");
    const int base = first ? std::atoi(first) : 100;
    for (int n = base; n < base + 400; ++n) {
        // This skips numbers plainly in use. Another process can still take one before Xvfb does,
        // so the answer on the pipe decides.
        if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock") ||
            fs::exists("/tmp/.X11-unix/X" + std::to_string(n)))
            continue;
        int ready[2];
        if (::pipe(ready) != 0) break;
        // Xvfb writes the display number to this descriptor once it takes connections.
        const int pid = spawn({onPath("Xvfb"), ":" + std::to_string(n), "-screen", "0", "1024x768x24",
                               "-nolisten", "tcp", "-displayfd", "3"},
                              -1, -1, -1, {}, ready[1]);
        ::close(ready[1]);
        // The write end is closed on this side, so an Xvfb that exits without starting gives end
        // of file and the next number is tried at once, without waiting out the limit.
        std::string said;
        if (pid > 0) {
            pollfd p{ready[0], POLLIN, 0};
            char buf[32];
            while (said.find('\n') == std::string::npos && ::poll(&p, 1, int(kit::testing::kHangSeconds * 1000)) > 0) {
                const ssize_t got = ::read(ready[0], buf, sizeof buf);
                if (got <= 0) break;
                said.append(buf, std::size_t(got));
            }
        }
        ::close(ready[0]);
        if (pid > 0 && said.find('\n') != std::string::npos) {
            xvfbPid_ = pid;
            display_ = n;
            break;
        }
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    if (display_ < 0) {
        unavailable_ = "no display for Xvfb";
        return false;
    }
    x_ = std::make_unique<X>();
    x_->display = XOpenDisplay((":" + std::to_string(display_)).c_str());
    int ev = 0, er = 0, major = 0, minor = 0;
    if (!x_->display || !XTestQueryExtension(x_->display, &ev, &er, &major, &minor)) {
        unavailable_ = "no XTest on the test's display";
        return false;
    }
    return true;
}

// Needs a session whose unavailable() is empty, since server_ is used right away. True means the
// process was started, not that its window is up; callers wait for that with until().
bool WindowSession::launch() {
    // A home past both guides, signed in as the first listener (who has song lists).
    const auto& user = server_->catalogue().users.at(0);
    fs::create_directories(home_ + "/Library/Preferences");
    std::ofstream(home_ + "/Library/Preferences/qelulyrio.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        << "<key>applicationFirstCome</key><string>true</string>\n"
        << "<key>showNavView</key><string>a</string>\n"
        << "<key>user_select_quality</key><string>qvga</string>\n"
        << "<key>userid</key><string>" << user.userid << "</string>\n"
        << "<key>user_hex</key><string>" << user.userHex << "</string>\n"
        << "</dict>\n</plist>\n";
    int in[2], out[2];
    // With O_CLOEXEC the app receives just the copies spawn makes at 0, 1 and 2. If it inherited
    // in[1] as well, closing appIn_ would not end its input.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return false;
    const int err = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Xvfb has no GPU: SDL would draw through mesa's software GL, which it loads and unloads
    // again, leaving allocations the sanitizer build reports from a library it can no longer
    // name. SDL's own software drawing shows the same frames.
    appPid_ = spawn({QELU_APP_BINARY, "--home", home_, "--config", config_, "--script", "-"}, in[0], out[1],
                    err,
                    {"DISPLAY=:" + std::to_string(display_), "SDL_RENDER_DRIVER=software",
                     "SDL_FRAMEBUFFER_ACCELERATION=0"});
    ::close(in[0]);
    ::close(out[1]);
    ::close(err);
    // The app's ends are closed on this side, so its exit shows as end of file on appOut_;
    // readLine and waitForExit depend on that.
    appIn_ = in[1];
    appOut_ = out[0];
    return appPid_ > 0;
}

void WindowSession::send(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    // A pipe may take part of the text, so the rest is sent in further writes. After an error the
    // rest is dropped, and the caller notices when no answer comes.
    while (done < text.size()) {
        const ssize_t n = ::write(appIn_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += std::size_t(n);
    }
}

std::optional<std::string> WindowSession::readLine(double limitSeconds) {
    const auto start = Clock::now();
    for (;;) {
        // Lines already received are handed out first, even after the output closed or the limit
        // passed. A last line without its newline stays in pending_.
        if (const auto nl = pending_.find('\n'); nl != std::string::npos) {
            std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return line;
        }
        const double left = limitSeconds - secondsSince(start);
        if (left <= 0 || appOut_ < 0 || outputClosed_) return std::nullopt;
        pollfd p{appOut_, POLLIN, 0};
        // The added millisecond keeps a remainder such as 0.0004 s from becoming a wait of 0,
        // which would spin. Time-outs and interruptions go round again, where the limit is
        // checked.
        if (::poll(&p, 1, int(left * 1000) + 1) <= 0) continue;
        char buf[65536];
        const ssize_t n = ::read(appOut_, buf, sizeof buf);
        if (n <= 0) {
            outputClosed_ = true; // the app ended
            return std::nullopt;
        }
        pending_.append(buf, std::size_t(n));
    }
}

Dump WindowSession::dump() {
    // The echoed mark tells where the answer ends. Its number makes it differ from the mark of an
    // earlier dump that was given up on.
    const std::string mark = "@@dump-end-" + std::to_string(++marks_);
    send("dump");
    send("echo " + mark);
    std::string text;
    while (auto line = readLine(kit::testing::kHangSeconds)) {
        if (*line == mark) return parseDump(text);
        text += *line + "\n";
    }
    // The output ended or a line took too long: a dump without a root, which until() takes as the
    // end of its wait.
    return {};
}

WindowSession::Seen WindowSession::until(const std::function<bool(const Dump&)>& pred, double limitSeconds) {
    const auto start = Clock::now();
    Seen seen;
    for (;;) {
        seen.dump = dump();
        if (!seen.dump.root) return seen; // the app is gone
        if (pred(seen.dump)) {
            seen.ok = true;
            return seen;
        }
        // Checked after the condition, so that is tried at least once, and a failed wait still
        // returns the last dump for the test's message.
        if (secondsSince(start) > limitSeconds) return seen;
    }
}

void WindowSession::click(double x, double y) {
    Display* d = x_->display;
    // Screen -1 means the one the pointer is on, and a delay of 0 sends the event at once. Press
    // and release go out in one flush, with no dump between them.
    XTestFakeMotionEvent(d, -1, int(x), int(y), 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
}

void WindowSession::drag(double x1, double y1, double x2, double y2, int steps) {
    Display* d = x_->display;
    XTestFakeMotionEvent(d, -1, int(x1), int(y1), 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XFlush(d);
    // Each move waits for the app to take the one before, as a hand's moves come apart.
    for (int i = 1; i <= steps; ++i) {
        // Runs from 1/steps to 1: with 10 steps from 100 to 200 the first move goes to 110 and the
        // last exactly to 200, before the release.
        const double t = double(i) / steps;
        XTestFakeMotionEvent(d, -1, int(x1 + (x2 - x1) * t), int(y1 + (y2 - y1) * t), 0);
        XFlush(d);
        (void)dump();
    }
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
}

// Sends the message a window manager sends when a person closes the window. True means it was
// sent; waitForExit() tells whether the app ended.
bool WindowSession::closeWindow() {
    Display* d = x_->display;
    const Window w = x_->appWindow();
    if (!w) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask, X delivers the event to the client that created the window, which
    // is the app.
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
    return true;
}

Screen WindowSession::screen() {
    Display* d = x_->display;
    Screen s;
    // The size must match the screen startXvfb asks for: XGetImage fails on a region reaching
    // outside the root. A failed read gives an empty Screen.
    XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, 1024, 768, AllPlanes, ZPixmap);
    if (!image) return s;
    s.width = image->width;
    s.height = image->height;
    s.pixels.resize(std::size_t(s.width * s.height));
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            s.pixels[std::size_t(y * s.width + x)] = std::uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
    XDestroyImage(image);
    return s;
}

bool WindowSession::untilScreen(const std::function<bool(const Screen&)>& pred, double limitSeconds) {
    const auto start = Clock::now();
    for (;;) {
        if (pred(screen())) return true;
        if (secondsSince(start) > limitSeconds || !running()) return false;
        (void)dump(); // one turn of the app (a frame drawn) before looking again
    }
}

bool WindowSession::running() const {
    // -2 stands for an exit not yet collected. Once the process has been waited for, its number
    // may pass to another one, so the probe with signal 0 is then not reached.
    return appPid_ > 0 && exitStatus_ == -2 && ::kill(appPid_, 0) == 0;
}

int WindowSession::waitForExit(double limitSeconds) {
    if (exitStatus_ != -2) return exitStatus_;
    // The app's end closes its output: that is the event waited for.
    const auto start = Clock::now();
    // Reading on also empties the pipe, so an app with much left to print is not stuck on a full
    // one. The lines are discarded.
    while (!outputClosed_ && secondsSince(start) < limitSeconds)
        (void)readLine(limitSeconds - secondsSince(start));
    if (!outputClosed_) return -1; // still running: the destructor ends it
    int status = 0;
    if (::waitpid(appPid_, &status, 0) != appPid_) return -1;
    // An end by a signal, such as an abort, counts as -1 and so cannot pass for a clean exit with
    // 0.
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exitStatus_;
}

std::string WindowSession::log() const {
    std::ifstream in(logPath_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WindowSession::stopApp() {
    if (appIn_ >= 0) ::close(appIn_);
    appIn_ = -1;
    // An exit already collected by waitForExit is left alone. Otherwise the process is killed and
    // waited for, so none outlives the session.
    if (appPid_ > 0 && exitStatus_ == -2) {
        ::kill(appPid_, SIGKILL);
        ::waitpid(appPid_, nullptr, 0);
        exitStatus_ = -1;
    }
    if (appOut_ >= 0) ::close(appOut_);
    appOut_ = -1;
}

} // namespace window_test
