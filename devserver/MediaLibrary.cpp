#include "devserver/MediaLibrary.h"

#include "devserver/Seeded.h"

#include "kit/base/Log.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace devserver {

namespace fs = std::filesystem;

namespace {

// Bumped whenever the way clips are made changes, so files of an older maker are not served.
constexpr const char* kMakerVersion = "clip-3";
constexpr int kFramesPerSecond = 12;
constexpr int kAudioRate = 22050;
constexpr int kAudioBitsPerSecond = 48000;
// The moov index costs about this much per sample; clips are padded to a size that leaves room.
constexpr std::uint64_t kIndexBytesPerSample = 16;
constexpr std::uint64_t kHeaderAllowance = 64 * 1024;

struct Format {
    const char* quality;
    int width;
    int height;
    int videoCeiling; // bits per second the encoder never goes over (one second of buffer)
};

constexpr std::array<Format, 4> kFormats = {{
    {"wvga", 800, 480, 240000},
    {"vga", 640, 480, 180000},
    {"qvga", 320, 240, 96000},
    {"qqvga", 160, 120, 48000},
}};

const Format* formatOf(std::string_view quality) {
    for (const Format& f : kFormats)
        if (quality == f.quality) return &f;
    return nullptr;
}

bool isPlainToken(std::string_view s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

std::string clockText(std::int64_t seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return buf;
}

std::string hex(std::uint64_t v) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

bool writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    return bool(out << text);
}

std::string readText(const fs::path& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::string text(limit, '\0');
    in.read(text.data(), std::streamsize(limit));
    text.resize(std::size_t(in.gcount()));
    return text;
}

// The melody: eight notes of a pentatonic scale, a quarter second each, chosen by the MV and
// played over and over.
std::string melodyGraph(const ClipSpec& spec, double seconds) {
    static constexpr double kScale[] = {392.00, 440.00, 523.25, 587.33, 659.25, 783.99, 880.00, 1046.50};
    Seeded r(stableHash("melody/" + spec.flvid));
    std::ostringstream g;
    for (int i = 0; i < 8; ++i) {
        g << "sine=f=" << kScale[r.next() % 8] << ":r=" << kAudioRate
          << ":d=0.25,afade=t=in:d=0.02,afade=t=out:st=0.18:d=0.07[n" << i << "];\n";
    }
    for (int i = 0; i < 8; ++i)
        g << "[n" << i << "]";
    g << "concat=n=8:v=0:a=1,aloop=loop=-1:size=" << 2 * kAudioRate << ",atrim=duration=" << seconds
      << ",volume=2[a]\n";
    return g.str();
}

// The picture: the MV's colour, its title, the running time and a note that moves across.
std::string pictureGraph(const ClipSpec& spec, const Format& f, double seconds, const fs::path& titleFile,
                         const fs::path& timeFile) {
    const std::uint64_t h = stableHash("colour/" + spec.flvid);
    // Darker tones keep white text readable.
    const int red = 40 + int(h & 0x7F), green = 40 + int((h >> 8) & 0x7F), blue = 40 + int((h >> 16) & 0x7F);
    char colour[16];
    std::snprintf(colour, sizeof colour, "0x%02x%02x%02x", red, green, blue);
    const int titleSize = std::max(10, f.height / 10);
    const int timeSize = std::max(8, f.height / 14);
    const std::string font = "font='Noto Sans CJK SC'";
    std::ostringstream g;
    g << "color=c=" << colour << ":s=" << f.width << "x" << f.height << ":r=" << kFramesPerSecond
      << ":d=" << seconds << ",\n"
      << "drawtext=" << font << ":expansion=none:textfile='" << titleFile.string()
      << "':fontcolor=white:borderw=2:bordercolor=black@0.4:fontsize=" << titleSize
      << ":x=(w-tw)/2:y=h*0.28,\n"
      << "drawtext=" << font << ":textfile='" << timeFile.string() << "':fontcolor=white:fontsize=" << timeSize
      << ":x=(w-tw)/2:y=h*0.52,\n"
      << "drawtext=" << font << ":text='♪':fontcolor=0xffd200:fontsize=" << titleSize
      << ":x=mod(t*w/4\\,w):y=h*0.72,format=yuv420p[v];\n";
    return g.str();
}

// Runs ffmpeg with `args`, its messages going to `log`. True when it exited with 0.
bool runFfmpeg(const std::vector<std::string>& args, const fs::path& log, std::string* why) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("ffmpeg"));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        if (why) *why = std::string("cannot start ffmpeg: ") + std::strerror(spawned);
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            if (why) *why = "lost ffmpeg";
            return false;
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    if (why) *why = "ffmpeg failed: " + readText(log, 2000);
    return false;
}

// Appends a "free" box so the file is exactly `size` bytes; players skip it.
bool padTo(const fs::path& path, std::uint64_t size, std::string* why) {
    std::error_code ec;
    const std::uint64_t made = fs::file_size(path, ec);
    if (ec) {
        if (why) *why = "no clip was written";
        return false;
    }
    if (made == size) return true;
    if (made + 8 > size) {
        if (why) *why = "the clip came out larger (" + std::to_string(made) + " bytes) than its size " +
                        std::to_string(size);
        return false;
    }
    const std::uint64_t box = size - made;
    std::ofstream out(path, std::ios::binary | std::ios::app);
    const std::uint32_t boxSize = std::uint32_t(box);
    const char header[8] = {char(boxSize >> 24), char(boxSize >> 16), char(boxSize >> 8), char(boxSize), 'f',
                            'r', 'e', 'e'};
    out.write(header, 8);
    const std::string zeros(64 * 1024, '\0');
    for (std::uint64_t left = box - 8; left > 0;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(left, zeros.size()));
        out.write(zeros.data(), std::streamsize(n));
        left -= n;
    }
    out.close();
    if (!out) {
        if (why) *why = "cannot pad the clip";
        return false;
    }
    return true;
}

} // namespace

MediaLibrary::MediaLibrary(std::string folder) : folder_(std::move(folder)) {
    if (folder_.empty()) folder_ = (fs::temp_directory_path() / "qelulyrio-devserver-media").string();
    std::error_code ec;
    fs::create_directories(folder_, ec);
}

bool MediaLibrary::knowsQuality(std::string_view quality) {
    return formatOf(quality) != nullptr;
}

std::optional<std::uint64_t> MediaLibrary::clipSize(std::string_view quality, std::int64_t durationMs) {
    const Format* f = formatOf(quality);
    if (!f || durationMs <= 0) return std::nullopt;
    const std::uint64_t ms = std::uint64_t(durationMs);
    const std::uint64_t video = (std::uint64_t(f->videoCeiling) * ms / 1000 + std::uint64_t(f->videoCeiling)) / 8;
    const std::uint64_t audio = std::uint64_t(kAudioBitsPerSecond) * 13 / 10 * ms / 1000 / 8;
    const std::uint64_t samples = (kFramesPerSecond + kAudioRate / 1024 + 1) * (ms / 1000 + 1);
    return kHeaderAllowance + video + audio + samples * kIndexBytesPerSample;
}

std::string MediaLibrary::pathFor(const ClipSpec& spec) const {
    const std::string key = std::string(kMakerVersion) + "/" + spec.title;
    return (fs::path(folder_) / (spec.flvid + "_" + spec.quality + "_" + std::to_string(spec.durationMs) + "_" +
                                 hex(stableHash(key)) + ".mp4"))
        .string();
}

std::optional<std::string> MediaLibrary::clip(const ClipSpec& spec, std::string* why) {
    if (!isPlainToken(spec.flvid) || !knowsQuality(spec.quality) || spec.durationMs <= 0) {
        if (why) *why = "no clip for " + spec.flvid + " in " + spec.quality;
        return std::nullopt;
    }
    const std::string path = pathFor(spec);
    std::shared_ptr<std::mutex> lock;
    {
        std::lock_guard guard(mutex_);
        auto& slot = making_[path];
        if (!slot) slot = std::make_shared<std::mutex>();
        lock = slot;
    }
    std::lock_guard making(*lock);
    std::error_code ec;
    if (fs::exists(path, ec)) return path;
    if (!make(spec, path, why)) return std::nullopt;
    return path;
}

bool MediaLibrary::make(const ClipSpec& spec, const std::string& path, std::string* why) {
    const Format& f = *formatOf(spec.quality);
    const double seconds = double(spec.durationMs) / 1000;
    // Everything of one attempt lives in its own folder, so processes sharing the library never
    // write into each other's files; the finished clip is renamed into place.
    char pattern[] = "making-XXXXXX";
    const fs::path work = fs::path(folder_) / pattern;
    std::string workDir = work.string();
    if (!mkdtemp(workDir.data())) {
        if (why) *why = "cannot make a work folder in " + folder_;
        return false;
    }
    auto cleanup = [&] {
        std::error_code ignored;
        fs::remove_all(workDir, ignored);
    };
    const fs::path titleFile = fs::path(workDir) / "title.txt";
    const fs::path timeFile = fs::path(workDir) / "time.txt";
    const fs::path graphFile = fs::path(workDir) / "graph.txt";
    const fs::path out = fs::path(workDir) / "clip.mp4";
    const std::string total = clockText(spec.durationMs / 1000);
    const bool written =
        writeText(titleFile, spec.title.empty() ? spec.flvid : spec.title) &&
        writeText(timeFile, "%{eif:floor(t/60):d:2}:%{eif:mod(floor(t),60):d:2} / " + total) &&
        writeText(graphFile, pictureGraph(spec, f, seconds, titleFile, timeFile) + melodyGraph(spec, seconds));
    if (!written) {
        cleanup();
        if (why) *why = "cannot write the clip's recipe in " + workDir;
        return false;
    }
    const std::string ceiling = std::to_string(f.videoCeiling / 1000) + "k";
    const std::vector<std::string> args = {
        "-nostdin", "-v", "error", "-y", "-filter_complex_script", graphFile.string(), "-map", "[v]", "-map", "[a]",
        // The fastest preset also turns x264's deblocking filter off, and without it the moving
        // note and the text edges smear into blocks in every first second after a keyframe
        // (where a player starts, or resumes after a quality switch). On again, it costs little.
        "-c:v", "libx264", "-preset", "ultrafast", "-x264-params", "deblock=1", "-crf", "26", "-maxrate", ceiling,
        "-bufsize", ceiling,
        "-g", std::to_string(2 * kFramesPerSecond), "-c:a", "aac", "-b:a", std::to_string(kAudioBitsPerSecond),
        "-ac", "1", "-ar", std::to_string(kAudioRate), "-t", std::to_string(seconds), "-movflags", "+faststart",
        "-f", "mp4", out.string()};
    std::string failure;
    bool ok = runFfmpeg(args, fs::path(workDir) / "ffmpeg.log", &failure) &&
              padTo(out, *clipSize(spec.quality, spec.durationMs), &failure);
    if (ok) {
        // The first clip in place wins: another process may have made the same one meanwhile
        // and already served its bytes, and two encodings need not be identical, so a clip once
        // in place is never replaced (a resumed download must find the bytes it started on).
        if (::link(out.c_str(), path.c_str()) != 0 && errno != EEXIST) {
            failure = std::string("cannot move the clip into place: ") + std::strerror(errno);
            ok = false;
        }
    }
    cleanup();
    if (!ok) {
        kit::logError("devserver", "cannot make the clip " + path + ": " + failure);
        if (why) *why = failure;
        return false;
    }
    return true;
}

} // namespace devserver
