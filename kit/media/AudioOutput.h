#pragma once
// Which of mpv's audio outputs this machine can play through, chosen once for the process.
// mpv's own "auto" probes PipeWire first at every player, and where no PipeWire runs its client
// library prints two lines about a missing configuration on stderr each time a movie starts.

#include <string>
#include <vector>

namespace kit {

// Where to look: this process's environment (systemAudioOutputProbe), or a test's folders.
struct AudioOutputProbe {
    std::string pulseServer;               // $PULSE_SERVER: a server named outright
    std::vector<std::string> pulseSockets; // where a PulseAudio server (PipeWire's too) listens
    std::string soundDevices;              // ALSA's device folder
};

[[nodiscard]] AudioOutputProbe systemAudioOutputProbe();

// "pulse" when a server is named or answers on one of the sockets, "alsa" when a playback
// device exists, else "null".
[[nodiscard]] std::string chooseAudioOutput(const AudioOutputProbe& probe);

} // namespace kit
