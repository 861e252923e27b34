/*
 * Follows the script language from a line of text to its effect on a running app, and covers the
 * command line that starts such a run. The parsing tests call the parser alone. The headless tests
 * run whole scripts against a small window with a button, a label and a text field, then look at
 * the app's state, the dump or the error text. The last tests go through runHost with a script on
 * disk. Exit statuses tie these together: 0 for a script that ran, 1 for an action that failed, 2
 * for a script that could not be read or parsed.
 */
#include "RenderTestSupport.h"

#include "kit/media/AudioSession.h"
#include "kit/media/MusicPlayer.h"
#include "kit/net/HttpRequest.h"
#include "kit/net/Reachability.h"
#include "kit/render/HeadlessHost.h"
#include "kit/render/HostMain.h"
#include "kit/render/Script.h"
#include "kit/render/ScriptRunner.h"
#include "kit/runtime/Application.h"
#include "kit/services/SocialPolicy.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextField.h"

#include <fstream>
#include <optional>
#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kit::ui;
using namespace kit::render;
using namespace kit::render::testing;

// --- parsing ---

TEST(ScriptParseTest, EveryCommandParsesWithItsArguments) {
    // What one line should yield: the operation, its numeric arguments in order, and whatever text
    // is left for the operation to interpret.
    struct Case {
        const char* line;
        ScriptOp op;
        std::vector<double> numbers;
        std::string text;
    };
    // The rows also pin down the lexical rules. A trailing # starts a comment after drag, but
    // belongs to the text of type and push. Inner double spaces survive in typed text, quotes keep
    // leading and trailing blanks, and key names come back in lower case.
    const Case cases[] = {
        {"tap 10 20.5", ScriptOp::Tap, {10, 20.5}, ""},
        {"  press 1 2 0.8  ", ScriptOp::Press, {1, 2, 0.8}, ""},
        {"drag 1 2 3 4 0.5 # a trailing comment", ScriptOp::Drag, {1, 2, 3, 4, 0.5}, ""},
        {"swipe left", ScriptOp::Swipe, {}, "left"},
        {"swipe up 100 200", ScriptOp::Swipe, {100, 200}, "up"},
        {"type hello  world # not a comment", ScriptOp::Type, {}, "hello  world # not a comment"},
        {"type \" padded \\\"q\\\" \"", ScriptOp::Type, {}, " padded \"q\" "},
        {"key Return", ScriptOp::Key, {}, "return"},
        {"wait 2", ScriptOp::Wait, {2}, ""},
        {"settle", ScriptOp::Settle, {}, ""},
        {"shot out/a b.png", ScriptOp::Shot, {}, "out/a b.png"},
        {"dump", ScriptOp::Dump, {}, ""},
        {"echo end of dump 3", ScriptOp::Echo, {}, "end of dump 3"},
        {"net wwan", ScriptOp::Net, {}, "wwan"},
        {"background", ScriptOp::Background, {}, ""},
        {"foreground", ScriptOp::Foreground, {}, ""},
        {"memory-warning", ScriptOp::MemoryWarning, {}, ""},
        {"open-url qelulyrio://play?id=1", ScriptOp::OpenUrl, {}, "qelulyrio://play?id=1"},
        {"push {\"aps\": {\"alert\": \"#1 新歌\"}}",
         ScriptOp::Push,
         {},
         "{\"aps\": {\"alert\": \"#1 新歌\"}}"},
        {"volume 0.25", ScriptOp::Volume, {0.25}, ""},
        {"route-unplug", ScriptOp::RouteUnplug, {}, ""},
        {"social sina approve", ScriptOp::Social, {}, "sina"},
        {"quit", ScriptOp::Quit, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The line number is handed in by the caller and must come back unchanged in the action.
        const auto parsed = parseScriptLine(c.line, 7);
        ASSERT_TRUE(parsed.error.empty()) << parsed.error;
        ASSERT_TRUE(parsed.action);
        EXPECT_EQ(parsed.action->op, c.op);
        EXPECT_EQ(parsed.action->line, 7);
        EXPECT_EQ(parsed.action->numbers, c.numbers);
        EXPECT_EQ(parsed.action->text, c.text);
    }
    // The outcome travels in its own field, which the table does not compare; there, the text
    // holds just the kit name.
    EXPECT_EQ(parseScriptLine("social qq fail", 1).action->outcome, "fail");
}

TEST(ScriptParseTest, BadLinesFailWithTheirLineNumberAndWhy) {
    // Each reason is a fragment of the message, so the usage text that may follow it can change
    // without breaking a row.
    const std::pair<const char*, const char*> cases[] = {
        {"jump 1 2", "unknown command 'jump'"},
        {"tap 10", "expected two numbers"},
        {"tap ten 20", "expected two numbers"},
        {"tap 1 2 3", "expected two numbers"},
        {"press 1 2 -1", "must not be negative"},
        {"swipe sideways", "expected a direction"},
        {"swipe left 10", "optional point"},
        {"key hyper", "unknown key 'hyper'"},
        {"wait", "expected seconds"},
        {"wait nan", "expected seconds"},
        {"volume 1.5", "between 0 and 1"},
        {"net fast", "expected a network"},
        {"social sina maybe", "expected a kit and an outcome"},
        {"settle now", "takes no arguments"},
        {"type", "nothing to type"},
        {"shot", "expected a file name"},
        {"push", "expected a JSON object"},
    };
    for (const auto& [line, why] : cases) {
        SCOPED_TRACE(line);
        const auto parsed = parseScriptLine(line, 12);
        // A failed line yields no action at all, so a caller cannot run a half-parsed command.
        EXPECT_FALSE(parsed.action);
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(parsed.error.rfind("line 12: ", 0), 0u) << parsed.error;
        EXPECT_NE(parsed.error.find(why), std::string::npos) << parsed.error;
    }
    const auto script = parseScript("# a comment\n\n   \ntap 1 2\nfly\r\nsettle\nwait x");
    EXPECT_EQ(script.actions.size(), 2u);
    EXPECT_EQ(script.errors, (std::vector<std::string>{"line 5: unknown command 'fly'",
                                                       "line 7: expected seconds (usage: wait SECONDS)"}));
}

// --- running headless ---

class HeadlessScriptTest : public RenderTest {
protected:
    // The base set-up has to come first, since it resets the shared instances and installs the
    // main loop before the window is made.
    void SetUp() override {
        RenderTest::SetUp();
        makeWindow();
        window->setBackgroundColor(Color::whiteColor());
        button = std::make_shared<Button>(Rect(20, 20, 120, 44));
        button->setTitle("Tap me");
        // The action reads the label through the fixture when it fires, so it does not matter that
        // the label is created a few lines later. No tap may come before set-up ends.
        button->addAction(ControlEventTouchUpInside, [this](Control&, const Touch*) {
            ++taps;
            label->setText("Tapped " + std::to_string(taps));
        });
        window->addSubview(button);
        label = std::make_shared<Label>(Rect(160, 20, 200, 44));
        label->setText("Not yet");
        window->addSubview(label);
        field = std::make_shared<TextField>(Rect(20, 100, 300, 36));
        window->addSubview(field);
    }
    // Each call builds a new runner, but the host and both streams belong to the fixture. Output
    // therefore adds up over several runs in one test unless the test clears it.
    int run(const std::string& script) {
        ScriptRunner runner(host, out, err);
        return runner.runText(script);
    }

    HeadlessHost host;
    std::ostringstream out, err;
    std::shared_ptr<Button> button;
    std::shared_ptr<Label> label;
    std::shared_ptr<TextField> field;
    int taps = 0;
};

TEST_F(HeadlessScriptTest, TapRunsTheButtonsActionAndDumpShowsTheLabelsNewText) {
    // The point (80,42) is the button's centre: 20 + 120 / 2 and 20 + 44 / 2.
    EXPECT_EQ(run("# tap the button\ntap 80 42\ndump\necho -- end --\n"), 0) << err.str();
    EXPECT_EQ(taps, 1);
    const std::string dump = out.str();
    // The echo after the dump lets a reader of the output tell where the dump stops.
    EXPECT_TRUE(dump.ends_with("\n-- end --\n")) << dump;
    // The window must be the first line and unindented; its subviews follow with two spaces in
    // front, as the next checks show.
    EXPECT_EQ(dump.rfind("Window frame=(0,0,1024,768) abs=(0,0) tag=0 hidden=0 alpha=1\n", 0), 0u) << dump;
    EXPECT_NE(
        dump.find("\n  Label frame=(160,20,200,44) abs=(160,20) tag=0 hidden=0 alpha=1 text=\"Tapped 1\"\n"),
        std::string::npos)
        << dump;
    EXPECT_NE(dump.find("\n  Button frame=(20,20,120,44) abs=(20,20) tag=0 hidden=0 alpha=1 text=\"Tap me\""),
              std::string::npos)
        << dump;
}

TEST_F(HeadlessScriptTest, ABadLineFailsWithItsNumberBeforeAnythingRuns) {
    EXPECT_EQ(run("tap 80 42\n\ntap 80\n"), 2);
    EXPECT_EQ(taps, 0);
    EXPECT_NE(err.str().find("line 3: expected two numbers"), std::string::npos) << err.str();
}

TEST_F(HeadlessScriptTest, AFailedActionStopsTheScriptWithItsLineNumber) {
    struct Case {
        const char* script;
        const char* message;
    };
    ScriptHooks::shared().setVolume = nullptr; // as a build without system volume
    const Case cases[] = {
        {"tap 80 42\ntap 900 700\ntap 80 42\n", "line 2: tap: nothing at (900,700) takes a touch"},
        {"type hello\n", "line 1: type: no text input has focus"},
        {"foreground\n", "line 1: foreground: the app is not in the background"},
        {"volume 0.5\n", "line 1: volume: not available yet"},
        {"social myspace approve\n", "line 1: social: unknown kit 'myspace'"},
        {"push [1, 2]\n", "line 1: push: a notification is a JSON object"},
    };
    // All cases share one fixture, so the count and the error text are cleared before each.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        taps = 0;
        err.str("");
        // Status 1 marks a script that parsed but failed while running, as opposed to 2 for one
        // that never started.
        EXPECT_EQ(run(c.script), 1);
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        EXPECT_LE(taps, 1);
    }
}

TEST_F(HeadlessScriptTest, TypingGoesToTheFocusedFieldAndKeysEditIt) {
    // The tap at (100,118) lands in the field, which spans x 20 to 320 and y 100 to 136, and gives
    // it the focus that typing needs. Backspace then takes the last letter of "there", and return
    // adds no text.
    EXPECT_EQ(run("tap 100 118\ntype 你好 there\nkey backspace\nkey return\n"), 0) << err.str();
    EXPECT_EQ(field->text(), "你好 ther");
}

TEST_F(HeadlessScriptTest, WaitMovesTheClockAndSettleFinishesAnimations) {
    bool fired = false;
    auto owner = std::make_shared<int>(0);
    // The call is due at 2.0 seconds. The first wait stops at 1.5, and the second reaches 2.1, so
    // the delay must carry over between separate runs.
    kit::RunLoop::main().performAfterDelay(owner, "ping", 2.0, [&] { fired = true; });
    EXPECT_EQ(run("wait 1.5\n"), 0);
    EXPECT_FALSE(fired);
    EXPECT_EQ(run("wait 0.6\n"), 0);
    EXPECT_TRUE(fired);

    const double before = clock->now();
    ViewAnimation::animate(0.4, [&] { label->setAlpha(0); });
    EXPECT_EQ(run("settle\n"), 0) << err.str();
    EXPECT_FALSE(ViewAnimation::hasRunningAnimations());
    // The alpha as presented, not just the value set on the label, has to have arrived at its end.
    EXPECT_EQ(label->presentationAlpha(), 0);
    // Settling gets through the animation by moving the manual clock, so at least its 0.4 seconds
    // must have passed there.
    EXPECT_GE(clock->now() - before, 0.4);
}

TEST_F(HeadlessScriptTest, AWaitLetsTheAppsTimeOutFireOnAStalledTransfer) {
    // A listener that never answers: the connection is made, no byte ever comes back.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port stays zero from the initialiser, which makes bind pick a free one; getsockname then
    // reports which, and the request's address is built from it.
    socklen_t length = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length), 0);

    auto request = kit::HttpRequest::make("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/stalled");
    // Well below the 3 seconds waited, so the time-out falls inside the wait.
    request->setTimeout(0.5);
    // Stays empty if the failure handler never runs, and an empty value does not compare equal to
    // TimedOut.
    std::optional<kit::HttpFailure> failure;
    request->setFailedHandler([&](kit::HttpRequest& r) { failure = r.error().kind; });
    const double start = clock->now();
    request->start();
    // Each step of the wait would otherwise hold out for the answer with the clock standing.
    EXPECT_EQ(run("wait 3\n"), 0) << err.str();
    EXPECT_EQ(failure, kit::HttpFailure::TimedOut);
    // The time-out must not cut the wait short or stretch it: the clock ends 3 seconds on, not
    // 0.5.
    EXPECT_NEAR(clock->now() - start, 3.0, 1e-9);
    ::close(listener);
}

TEST_F(HeadlessScriptTest, ShotLifeCycleNetworkHooksAndQuit) {
    auto& app = kit::Application::shared();
    app.fireDidFinishLaunching();
    int unplugs = 0;
    // Only its lifetime matters: it is the owner the listener is registered under, and it is held
    // until the test ends.
    auto listener = std::make_shared<int>(0);
    kit::AudioSession::shared().addRouteChangeListener(listener, [&](const kit::Dictionary&) { ++unplugs; });
    // Set-up creates only the test's own folder, so finding this picture also shows that the
    // missing "shots" folder was made.
    const std::string shot = path("shots/one.png");
    // One script, so the state checked below is what is left after all six commands. The app stays
    // in the background until the next run brings it forward.
    EXPECT_EQ(run("shot " + shot + "\nbackground\nnet none\nvolume 0.3\nroute-unplug\nsocial sina cancel\n"),
              0)
        << err.str();
    EXPECT_TRUE(std::filesystem::exists(shot));
    EXPECT_EQ(app.applicationState(), kit::ApplicationState::Background);
    EXPECT_EQ(kit::Reachability::shared()->currentReachabilityStatus(), kit::NotReachable);
    EXPECT_FLOAT_EQ(kit::MusicPlayer::applicationMusicPlayer().volume(), 0.3f);
    EXPECT_EQ(unplugs, 1);
    EXPECT_EQ(kit::SocialPolicy::shared().answer(kit::SocialKit::Sina), kit::SocialAnswer::Cancel);

    // The tap after quit must not run, yet the script still counts as a success.
    EXPECT_EQ(run("foreground\nquit\ntap 80 42\n"), 0) << err.str();
    EXPECT_TRUE(app.isTerminated());
    EXPECT_TRUE(host.quitRequested());
    EXPECT_EQ(taps, 0);
}

// --- the command line ---

TEST(HostArgumentsTest, ParsesTheAppsOptions) {
    // The options come in both accepted forms, with the value as the next argument and joined by
    // an equals sign. A lone "-" must be taken as the value of --script and not as an option.
    const char* argv[] = {"/usr/bin/qelulyrio",
                          "--headless",
                          "--home",
                          "/tmp/h",
                          "--config=/tmp/c.json",
                          "--script",
                          "-",
                          "--shot",
                          "out.png",
                          "--scale",
                          "2"};
    const auto o = parseHostArguments(11, argv);
    EXPECT_TRUE(o.error.empty()) << o.error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.home, "/tmp/h");
    EXPECT_EQ(o.config, "/tmp/c.json");
    EXPECT_EQ(o.script, "-");
    EXPECT_EQ(o.shot, "out.png");
    EXPECT_EQ(o.scale, 2);
    // The program name is the last part of the path in the first argument.
    EXPECT_EQ(o.program, "qelulyrio");

    // Each row fails in a different way: a value out of range, a value missing at the end, and an
    // option that does not exist.
    const std::pair<std::vector<const char*>, const char*> bad[] = {
        {{"app", "--scale", "3"}, "--scale takes 1 or 2"},
        {{"app", "--home"}, "--home needs a value"},
        {{"app", "--fast"}, "unknown argument '--fast'"},
    };
    for (const auto& [args, why] : bad) {
        const auto b = parseHostArguments(int(args.size()), args.data());
        EXPECT_NE(b.error.find(why), std::string::npos) << b.error;
    }
    const char* help[] = {"app", "--help"};
    EXPECT_TRUE(parseHostArguments(2, help).help);
    EXPECT_NE(hostUsage("app").find("--script FILE|-"), std::string::npos);
}

// Adds nothing to the base fixture, so no window exists until the start callback given to runHost
// makes one.
class RunHostTest : public RenderTest {};

TEST_F(RunHostTest, HeadlessRunStartsTheAppRunsTheScriptAndWritesTheShot) {
    const std::string script = path("s.script");
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // runHost opens the file.
    std::ofstream(script) << "tap 50 50\nwait 0.1\n";
    HostOptions o;
    o.headless = true;
    o.script = script;
    o.shot = path("end.png");
    o.home = path("home");
    int taps = 0;
    std::shared_ptr<Button> button;
    // The window is built inside the callback, and the script's tap can find the button only if
    // the callback has run before the script. The button covers 0 to 100 on both axes, so (50,50)
    // hits it.
    const int status = runHost(o, [&] {
        makeWindow();
        button = std::make_shared<Button>(Rect(0, 0, 100, 100));
        button->addAction(ControlEventTouchUpInside, [&](Control&, const Touch*) { ++taps; });
        window->addSubview(button);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(std::filesystem::exists(o.shot));
    // The fixture does not create this folder; it must come from the run, under the home given in
    // the options.
    EXPECT_TRUE(std::filesystem::is_directory(path("home/Documents")));
    EXPECT_TRUE(kit::Application::shared().hasFinishedLaunching());
    // The script has no quit command, so reaching its end must terminate the app too.
    EXPECT_TRUE(kit::Application::shared().isTerminated());

    // Opening the stream again truncates the file, so this script replaces the first. Its second
    // line is no known command, which gives 2, the same status as the missing file below.
    std::ofstream(script) << "tap 50 50\nhop\n";
    EXPECT_EQ(runHost(o, [] {}), 2);
    o.script = path("missing.script");
    EXPECT_EQ(runHost(o, [] {}), 2);
}
