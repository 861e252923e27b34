// The full-screen player in the real window under Xvfb, clicked with real X input as a person
// clicks: a press and its release sent together. One app for the whole walk (a launch costs
// seconds), from the home page into the player, through its buttons, popups and the hide, back to
// the page and in again, until the window manager closes the window while an MV plays.

#include "WindowSession.h"

#include <gtest/gtest.h>

#include <cmath>

namespace window_test {
namespace {

constexpr double kScreenHeight = 768;
// The picture, clear of every panel, popup and the big play button in the centre.
constexpr double kVideoX = 250, kVideoY = 300;

// What the dump says about the player.
struct Player {
    const DumpNode* root = nullptr;
    const DumpNode* top = nullptr;
    const DumpNode* bottom = nullptr;
    const DumpNode* queue = nullptr;
    const DumpNode* movie = nullptr;

    explicit Player(const Dump& d) {
        if (!d.root) return;
        top = d.findClass("VideoPlayerTopPanel");
        bottom = d.findClass("VideoPlayerBottomPanel");
        queue = d.findClass("VideoPlayerPlaylistPanel");
        movie = d.findClass("MPMovieView");
        root = top ? top->parent : nullptr;
    }
    [[nodiscard]] bool up() const { return top && bottom && root; }
    [[nodiscard]] bool shown() const { return up() && top->y >= 0 && bottom->y < kScreenHeight; }
    [[nodiscard]] bool hidden() const { return up() && top->y < 0 && bottom->y >= kScreenHeight; }
    [[nodiscard]] bool still() const { return up() && top->still() && bottom->still(); }
    [[nodiscard]] std::string movieState() const { return movie ? movie->attr("state") : ""; }
    [[nodiscard]] double movieTime() const {
        const std::string t = movie ? movie->attr("time") : "";
        return t.empty() ? 0 : std::stod(t);
    }
    // A popup of the control panel: a plate over the picture whose lower edge is at y 668, at the
    // pressed button's x.
    [[nodiscard]] const DumpNode* popupAt(double x) const {
        if (!root) return nullptr;
        for (const auto& c : root->children)
            if (c->cls == "View" && std::abs(c->absX - x) < 1 && std::abs(c->absY + c->h - 668) < 1)
                return c.get();
        return nullptr;
    }
};

// The title the top panel shows.
std::string titleOf(const Dump& d) {
    const DumpNode* label = d.findClass("AutoScrollLabel");
    const DumpNode* text = label ? label->find([](const DumpNode& n) { return !n.text.empty(); }) : nullptr;
    return text ? text->text : "";
}

bool playing(const Dump& d) {
    Player p(d);
    return p.up() && !d.findClass("PlayerLoadingView") && p.movieState() == "playing";
}

class PlayerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        session = std::make_unique<WindowSession>();
        if (!session->unavailable().empty()) GTEST_SKIP() << session->unavailable();
        ASSERT_TRUE(session->launch());
    }
    void TearDown() override {
        if (HasFailure() && session) std::cerr << "---- the app's log\n" << session->log() << "----\n";
        session.reset();
    }

    // Waits for the dump to show `what`; fails the test with the last dump when it never does.
    Dump expect(const std::function<bool(const Dump&)>& pred, const std::string& what,
                double limit = kit::testing::kHangSeconds) {
        auto seen = session->until(pred, limit);
        EXPECT_TRUE(seen.ok) << what << "\n" << seen.dump.text;
        return std::move(seen.dump);
    }

    // A tile wholly on screen and standing still, outside the carousel (which pages by itself,
    // so a click may land while it slides).
    static const DumpNode* tileToOpen(const Dump& d) {
        return d.root ? d.root->find([](const DumpNode& n) {
            if (n.cls != "MVItemView" || !n.visible() || !n.still() || n.absX < 0 || n.absX + n.w > 1024 ||
                n.absY < 0 || n.absY + n.h > kScreenHeight)
                return false;
            for (const DumpNode* p = n.parent; p; p = p->parent)
                if (p->cls == "FocusScrollView") return false;
            return true;
        })
                      : nullptr;
    }

    // From the home page into the player of one of its tiles, until the MV plays.
    void openFromHome() {
        auto home = expect([](const Dump& d) { return tileToOpen(d) && !Player(d).up(); },
                           "the home page with its tiles");
        const DumpNode* tile = tileToOpen(home);
        ASSERT_TRUE(tile) << home.text;
        session->click(tile->midX(), tile->midY());
        expect(playing, "the player playing its MV");
    }

    // The panels up and still (a touch on the picture brings them when they are hidden).
    Dump panelsUp() {
        auto d = session->dump();
        if (!Player(d).shown()) session->click(kVideoX, kVideoY);
        return expect([](const Dump& d) { return Player(d).shown() && Player(d).still(); },
                      "the panels shown");
    }

    // A quick click on the button whose picture starts with `prefix`, which must be visible,
    // enabled and still; then waits for its effect.
    Dump clickButton(const std::string& prefix, const std::function<bool(const Dump&)>& effect,
                     const std::string& what, double limit = kit::testing::kHangSeconds) {
        auto d = session->dump();
        Player p(d);
        const DumpNode* b = p.root ? p.root->button(prefix) : nullptr;
        EXPECT_TRUE(b && b->visible() && b->still() && b->state.find("disabled") == std::string::npos)
            << what << ": no usable button " << prefix << "\n"
            << d.text;
        if (!b) return d;
        session->click(b->midX(), b->midY());
        return expect(effect, what + " (a quick click on " + prefix + ")", limit);
    }

    // What X shows: the top panel's dark band with the light back button on it, and the
    // control panel's band with its light play-mode button.
    static bool topPanelDrawn(const Screen& s) {
        return s.brightness(84, 14, 160, 46) < 55 && s.brightness(30, 12, 54, 16) > 190;
    }
    static bool controlPanelDrawn(const Screen& s) {
        return s.brightness(580, 722, 720, 760) < 55 && s.brightness(134, 718, 150, 722) > 190;
    }

    std::unique_ptr<WindowSession> session;
};

TEST_F(PlayerWindowTest, EveryButtonTakesAQuickClickAndThePanelsHideOnScreenAsInTheTree) {
    openFromHome();
    if (HasFatalFailure()) return;

    // The panels hide by themselves, in the tree and on the screen.
    expect([](const Dump& d) { return Player(d).hidden() && Player(d).still(); },
           "the panels hidden after 5 s");
    EXPECT_TRUE(session->untilScreen([](const Screen& s) {
        return !topPanelDrawn(s) && !controlPanelDrawn(s);
    })) << "the panels are still drawn while the tree holds them hidden";
    panelsUp();
    EXPECT_TRUE(session->untilScreen([](const Screen& s) {
        return topPanelDrawn(s) && controlPanelDrawn(s);
    })) << "the panels are not drawn while the tree holds them shown";

    // Each button of the control panel and the top panel, by a quick click.
    auto movieIs = [](const std::string& state) {
        return [state](const Dump& d) { return Player(d).movieState() == state; };
    };
    auto popupOpen = [](double x, bool open) {
        return [x, open](const Dump& d) { return (Player(d).popupAt(x) != nullptr) == open; };
    };
    auto present = [](const std::string& cls, bool open) {
        return [cls, open](const Dump& d) { return Player(d).up() && (d.findClass(cls) != nullptr) == open; };
    };
    // Each toggle: the picture its button shows before, what its click does, the picture after,
    // and what the click back undoes.
    struct Toggle {
        const char* prefix;
        std::function<bool(const Dump&)> on;
        const char* prefixAfter;
        std::function<bool(const Dump&)> off;
        const char* what;
    };
    const Toggle toggles[] = {
        {"movie_btn_suspend", movieIs("paused"), "movie_btn_play", movieIs("playing"), "play/pause"},
        {"movie_btn_order_", popupOpen(130, true), "movie_btn_order_", popupOpen(130, false),
         "play-mode popup"},
        {"movie_btn_clarity_", popupOpen(186, true), "movie_btn_clarity_", popupOpen(186, false),
         "quality popup"},
        {"movie_btn_tag_", present("MoodSelectView", true), "movie_btn_tag_",
         present("MoodSelectView", false), "mood popup"},
        {"movie_btn_favorite", present("SongListPopView", true), "movie_btn_favorite",
         present("SongListPopView", false), "song-list popup"},
        {"movie_icon_volume",
         [](const Dump& d) { return Player(d).root->button("movie_icon_mute") != nullptr; },
         "movie_icon_mute",
         [](const Dump& d) { return Player(d).root->button("movie_icon_mute") == nullptr; }, "mute"},
        {"btn_menu_", [](const Dump& d) { return Player(d).queue->absX < 1024; }, "btn_menu_",
         [](const Dump& d) { return Player(d).queue->absX >= 1024; }, "queue panel"},
    };
    for (const auto& t : toggles) {
        SCOPED_TRACE(t.what);
        panelsUp();
        clickButton(t.prefix, t.on, std::string(t.what) + " on");
        panelsUp();
        clickButton(t.prefixAfter, t.off, std::string(t.what) + " off");
    }
    if (HasFatalFailure()) return;

    // Download: the MV is queued, and a toast says so.
    panelsUp();
    clickButton("btn_download_", present("ProgressHUD", true), "download");

    // Next: the queue's next MV, which plays.
    panelsUp();
    {
        const std::string title = titleOf(session->dump());
        clickButton(
            "movie_btn_next_normal", [title](const Dump& d) { return titleOf(d) != title; }, "next");
        expect(playing, "the next MV playing");
    }

    // The share panel pauses the MV; its button again closes it and the MV plays on.
    panelsUp();
    clickButton(
        "btn_share_", [](const Dump& d) { return Player(d).movieState() == "paused"; }, "share panel up");
    clickButton("btn_share_", movieIs("playing"), "share panel closed");

    // After the panels hid by themselves and came back, a button still takes its click.
    expect([](const Dump& d) { return Player(d).hidden() && Player(d).still(); }, "the panels hidden again");
    panelsUp();
    clickButton("movie_btn_suspend", movieIs("paused"), "pause after the hide");
    panelsUp();
    clickButton("movie_btn_play", movieIs("playing"), "play after the hide");

    // A popup opened and closed by a touch on the picture, then a button.
    panelsUp();
    clickButton("movie_btn_order_", popupOpen(130, true), "play-mode popup before a touch on the picture");
    session->click(kVideoX, kVideoY);
    expect(popupOpen(130, false), "the popup closed by a touch on the picture");
    panelsUp();
    clickButton("movie_btn_suspend", movieIs("paused"), "pause after a popup");

    // Paused, the progress bar dragged far ahead, then the control panel's play button resumes.
    panelsUp();
    {
        auto d = session->dump();
        Player p(d);
        const DumpNode* slider = d.findClass("CustomSlider");
        ASSERT_TRUE(slider) << d.text;
        const double before = p.movieTime();
        const double y = slider->midY();
        double thumbX = slider->absX + 10;
        for (const auto& c : slider->children)
            if (c->cls == "ImageView" && c->image.rfind("progressbar_btn", 0) == 0) thumbX = c->midX();
        session->drag(thumbX, y, slider->absX + slider->w * 0.7, y);
        expect([before](const Dump& d) { return std::abs(Player(d).movieTime() - before) > 10; },
               "the drag seeks");
    }
    panelsUp();
    clickButton("movie_btn_play", movieIs("playing"), "play after a seek while paused");
    {
        const double at = Player(session->dump()).movieTime();
        expect([at](const Dump& d) { return Player(d).movieTime() > at + 0.5; },
               "the MV moves on after the seek");
    }

    // Back to the page, and in again.
    panelsUp();
    clickButton(
        "btn_back_", [](const Dump& d) { return !Player(d).up() && d.findClass("MVItemView"); },
        "back to the page");
    openFromHome();
    if (HasFatalFailure()) return;

    // The window manager closes the window while the MV plays: the app ends by itself, cleanly.
    ASSERT_TRUE(session->closeWindow());
    EXPECT_EQ(session->waitForExit(), 0);
}

} // namespace
} // namespace window_test
