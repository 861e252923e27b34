#pragma once
// The app in its real window: an Xvfb server of the test's own on a free display, the devserver in
// this process, the app's binary started on that display with a live script on its standard
// input, and real X input (XTest) sent to it. The test reads the outcome from the app itself (its
// view tree through `dump`) and from the screen (what X shows). Every wait is for an event, with
// a generous limit only as a guard.

#include "devserver/Server.h"

#include "kit/testing/HangLimit.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace window_test {

// One line of the app's view dump, with its place in the tree.
struct DumpNode {
    int depth = 0;
    std::string cls;
    double x = 0, y = 0, w = 0, h = 0; // frame in the superview
    double absX = 0, absY = 0;         // origin in the window
    int tag = 0;
    bool hidden = false;
    double alpha = 1;
    bool drawnElsewhere = false; // an animation draws it away from its frame
    std::string text, image, state;
    std::string line;
    DumpNode* parent = nullptr;
    std::vector<std::unique_ptr<DumpNode>> children;

    [[nodiscard]] double midX() const { return absX + w / 2; }
    [[nodiscard]] double midY() const { return absY + h / 2; }
    // Not hidden nor transparent, and nor is any view above it.
    [[nodiscard]] bool visible() const;
    // Standing still: neither it nor a view above it is being drawn elsewhere.
    [[nodiscard]] bool still() const;
    // The first node (depth first, this one included) that matches.
    [[nodiscard]] const DumpNode* find(const std::function<bool(const DumpNode&)>& match) const;
    [[nodiscard]] const DumpNode* findClass(const std::string& cls) const;
    // The first button under this node whose picture starts with `prefix`.
    [[nodiscard]] const DumpNode* button(const std::string& prefix) const;
    // The attribute `name` of the line ("state", "time", ...), or "".
    [[nodiscard]] std::string attr(const std::string& name) const;
};

struct Dump {
    std::unique_ptr<DumpNode> root;
    std::string text;
    [[nodiscard]] const DumpNode* findClass(const std::string& cls) const {
        return root ? root->findClass(cls) : nullptr;
    }
};

[[nodiscard]] Dump parseDump(const std::string& text);

// What X shows of the screen.
struct Screen {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB
    [[nodiscard]] std::uint32_t at(int x, int y) const { return pixels[std::size_t(y * width + x)]; }
    // Mean brightness (0..255) of a rectangle.
    [[nodiscard]] double brightness(int x0, int y0, int x1, int y1) const;
};

class WindowSession {
public:
    // Starts Xvfb and the devserver; the app starts with launch().
    WindowSession();
    ~WindowSession();
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    // Why the session could not start ("" when it did).
    [[nodiscard]] const std::string& unavailable() const { return unavailable_; }
    [[nodiscard]] devserver::Server& server() { return *server_; }
    [[nodiscard]] const std::string& home() const { return home_; }

    // Starts the app in its window with a home that has seen the guides, signed in as the
    // catalogue's first listener.
    bool launch();
    // The app's view tree now.
    [[nodiscard]] Dump dump();
    // Dumps until `pred` holds; the last dump (check `ok`).
    struct Seen {
        bool ok = false;
        Dump dump;
    };
    Seen until(const std::function<bool(const Dump&)>& pred, double limitSeconds = kit::testing::kHangSeconds);

    // Real X input: a click is a press and a release sent together (as `xdotool click 1`).
    void click(double x, double y);
    void drag(double x1, double y1, double x2, double y2, int steps = 10);
    // The window manager's close (WM_DELETE_WINDOW to the app's window).
    bool closeWindow();
    [[nodiscard]] Screen screen();
    // Screens until `pred` holds for what X shows.
    bool untilScreen(const std::function<bool(const Screen&)>& pred, double limitSeconds = kit::testing::kHangSeconds);

    // Waits for the app to end by itself; its exit status (or -1 when it was killed or hung).
    int waitForExit(double limitSeconds = kit::testing::kHangSeconds);
    [[nodiscard]] bool running() const;
    // The app's standard error so far.
    [[nodiscard]] std::string log() const;

private:
    bool startXvfb();
    void send(const std::string& line);
    std::optional<std::string> readLine(double limitSeconds);
    void stopApp();

    std::string unavailable_;
    std::string dir_, home_, config_, logPath_;
    std::unique_ptr<devserver::Server> server_;
    int display_ = -1;
    int xvfbPid_ = -1;
    int appPid_ = -1;
    int appIn_ = -1, appOut_ = -1;
    int exitStatus_ = -2;
    bool outputClosed_ = false;
    std::string pending_; // read from the app but not yet a whole line
    int marks_ = 0;
    struct X;
    std::unique_ptr<X> x_;
};

} // namespace window_test
