#pragma once
// For the benchmarks that measure the real app binary: starts it headless (its standard output
// dropped) and tells each file that lands in a watched folder while it runs, as the `shot`
// lines of its script write them, so a benchmark can take its readings at those points.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// Script lines that take a fresh home through the first-run guide (two swipes, then its enter
// button) and tap the home page's own guide's three pictures away, as a new user does.
inline constexpr const char* kThroughTheGuides =
    "settle\nswipe left\nwait 1\nswipe left\nwait 1\ntap 512 628\n"
    "wait 1\ntap 512 384\nwait 5.5\ntap 512 384\nwait 5.5\n"
    "tap 512 384\nwait 5.5\n";

struct AppExit {
    bool started = false;
    int status = 0; // as waitpid gives it
    rusage usage{}; // of the finished process
    [[nodiscard]] bool ok() const { return started && WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

// Runs `app --headless --home HOME --config CONFIG --script SCRIPT` to its end; `landed` hears the
// name of each file moved or written into `watched` meanwhile, with the app's process id.
inline AppExit runHeadlessApp(const std::string& app, const std::string& home, const std::string& config,
                              const std::string& script, const std::string& watched,
                              const std::function<void(const std::string& name, pid_t pid)>& landed) {
    AppExit exit;
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(watch, watched.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    std::vector<std::string> args = {app,        "--headless", "--home",   home,
                                     "--config", config,       "--script", script};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    exit.started = posix_spawn(&pid, app.c_str(), &quiet, nullptr, argv.data(), environ) == 0;
    while (exit.started) {
        pollfd p{watch, POLLIN, 0};
        if (::poll(&p, 1, 1) > 0) {
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->len) landed(e->name, pid);
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        if (::wait4(pid, &exit.status, WNOHANG, &exit.usage) == pid) break;
    }
    ::close(watch);
    posix_spawn_file_actions_destroy(&quiet);
    return exit;
}

} // namespace bench
