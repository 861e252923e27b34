/*
 * Checks how the audio output is picked between PulseAudio, ALSA and none, and that players are
 * given the result. The first test builds a fake machine for each case out of a temporary folder
 * with socket and device files, then hands it to chooseAudioOutput. The second uses the real
 * machine and only requires that the answers agree with each other.
 */
#include "MediaFixture.h"

#include "kit/media/AudioOutput.h"
#include "kit/media/MoviePlayer.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace kit_media_test {
namespace {

namespace fs = std::filesystem;

// A unix socket at `path`; listening, or left behind as by a server that died.
int makeSocket(const std::string& path, bool listening) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed and one byte is left over, so the path stays terminated. A path
    // longer than the field would be cut short.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    // Binding creates the socket file, and closing the descriptor doesn't remove it. Without
    // listening, that leaves a file which refuses connections, as after a crash.
    if (listening) {
        EXPECT_EQ(::listen(fd, 1), 0);
        return fd;
    }
    ::close(fd);
    return -1;
}

TEST_F(MediaTest, AudioOutputIsWhatTheMachineHas) {
    enum Socket { None, Stale, Listening };
    struct Case {
        const char* what;
        const char* pulseServer;
        Socket socket;
        std::vector<const char*> devices;
        const char* expected;
    };
    // The cases show the order of preference: a named or listening server, then a card that can
    // play, then null. In ALSA device names a final p means playback and c capture, so pcmC0D0c
    // alone is not enough.
    const Case cases[] = {
        {"nothing at all", "", None, {}, "null"},
        {"a sound card", "", None, {"controlC0", "pcmC0D0c", "pcmC0D0p"}, "alsa"},
        {"a card that only records", "", None, {"controlC0", "pcmC0D0c"}, "null"},
        {"a server that died, and a card", "", Stale, {"pcmC0D0p"}, "alsa"},
        {"a server listening, and a card", "", Listening, {"pcmC0D0p"}, "pulse"},
        {"a server named outright", "tcp:127.0.0.1:4713", None, {}, "pulse"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case keeps sockets and device files from leaking into the next
        // one.
        const fs::path root = fs::path(dir_) / ("probe" + std::to_string(n++));
        fs::create_directories(root / "snd");
        fs::create_directories(root / "pulse");
        for (const char* d : c.devices)
            std::ofstream(root / "snd" / d) << "";
        kit::AudioOutputProbe probe;
        probe.pulseServer = c.pulseServer;
        // The first place holds nothing; the server, if any, is at the second.
        probe.pulseSockets = {(root / "missing" / "native").string(), (root / "pulse" / "native").string()};
        probe.soundDevices = (root / "snd").string();
        // The descriptor must stay open until the choice is made, or the listening server would
        // look dead.
        const int fd = c.socket == None ? -1 : makeSocket(probe.pulseSockets[1], c.socket == Listening);
        EXPECT_EQ(kit::chooseAudioOutput(probe), c.expected);
        if (fd >= 0) ::close(fd);
    }
}

TEST_F(MediaTest, AutomaticAudioOutputIsChosenOnceForEveryPlayer) {
    kit::MoviePlayer::setAudioOutput("auto");
    // Reading the setting back gives a concrete output in place of "auto", and a second read must
    // give the same one.
    const std::string chosen = kit::MoviePlayer::audioOutput();
    // Players are handed what this machine has, never mpv's own probing.
    EXPECT_NE(chosen, "auto");
    EXPECT_EQ(chosen, kit::chooseAudioOutput(kit::systemAudioOutputProbe()));
    EXPECT_EQ(kit::MoviePlayer::audioOutput(), chosen);
}

} // namespace
} // namespace kit_media_test
