/*
 * Chooses the name of the audio output: "pulse", "alsa" or "null". systemAudioOutputProbe() only
 * collects the places to look, and chooseAudioOutput() then tests them in order. Keeping the two
 * apart lets a caller pass a probe with its own paths.
 */
#include "kit/media/AudioOutput.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kit {

namespace {

std::string environment(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A server accepts connections on the socket (a file left by one that died does not).
bool answers(const std::string& path) {
    sockaddr_un address{};
    // The strict limit leaves room for the closing zero, which the copy below includes through
    // size() + 1.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

bool hasPlaybackDevice(const std::string& folder) {
    std::error_code ec;
    if (folder.empty()) return false;
    // With ec, a folder that is missing or can't be opened gives an empty range instead of
    // throwing, so the answer is false.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        // ALSA names playback devices pcmC<card>D<device>p.
        const std::string name = entry.path().filename().string();
        // The prefix test also guarantees that back() has a character to read. "pcmC0D0p" matches;
        // the capture device "pcmC0D0c" does not.
        if (name.rfind("pcmC", 0) == 0 && name.back() == 'p') return true;
    }
    return false;
}

} // namespace

AudioOutputProbe systemAudioOutputProbe() {
    AudioOutputProbe probe;
    probe.pulseServer = environment("PULSE_SERVER");
    // Where libpulse itself looks, in its order.
    if (auto dir = environment("PULSE_RUNTIME_PATH"); !dir.empty())
        probe.pulseSockets.push_back(dir + "/native");
    if (auto dir = environment("XDG_RUNTIME_DIR"); !dir.empty())
        probe.pulseSockets.push_back(dir + "/pulse/native");
    probe.pulseSockets.push_back("/run/user/" + std::to_string(::getuid()) + "/pulse/native");
    if (auto home = environment("HOME"); !home.empty()) {
        std::ifstream machine("/etc/machine-id");
        std::string id;
        // Reading with >> drops the newline. Without a readable id this candidate is left out.
        if (machine >> id) probe.pulseSockets.push_back(home + "/.config/pulse/" + id + "-runtime/native");
    }
    probe.pulseSockets.push_back("/run/pulse/native"); // a system-wide server
    probe.soundDevices = "/dev/snd";
    return probe;
}

std::string chooseAudioOutput(const AudioOutputProbe& probe) {
    // A server named in the environment is taken without a connection attempt; the sockets must
    // answer first.
    if (!probe.pulseServer.empty()) return "pulse";
    for (const auto& socket : probe.pulseSockets)
        if (answers(socket)) return "pulse";
    if (hasPlaybackDevice(probe.soundDevices)) return "alsa";
    return "null";
}

} // namespace kit
