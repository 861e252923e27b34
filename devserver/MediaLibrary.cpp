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
#include <cmath>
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
constexpr const char* kMakerVersion = "clip-7";
constexpr int kFramesPerSecond = 12;
// A clip is a few seconds encoded once and copied to its full length: the note crosses the
// picture once a piece, and a keyframe opens every interval, so each copy starts clean.
constexpr int kPieceSeconds = 4;
constexpr int kKeyframeInterval = 2 * kFramesPerSecond;
static_assert(kPieceSeconds * kFramesPerSecond % kKeyframeInterval == 0);
constexpr int kAudioRate = 22050;
constexpr int kAudioBitsPerSecond = 48000;
// The melody repeats after a whole number of AAC frames, so copied frames join without a seam.
constexpr int kAacFrameSamples = 1024;
constexpr int kNoteFrames = 5;
constexpr int kNotes = 8;
constexpr int kMelodyFrames = kNotes * kNoteFrames;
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
    // At most the file's size is taken up: a limit is not a guess of the size.
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return {};
    std::ifstream in(path, std::ios::binary);
    std::string text(std::size_t(std::min<std::uintmax_t>(size, limit)), '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(std::size_t(in.gcount()));
    return text;
}

// The melody: eight notes of a pentatonic scale, five AAC frames each, chosen by the MV and
// played over and over; `periods` times through.
std::string melodyGraph(const ClipSpec& spec, int periods) {
    static constexpr double kScale[] = {392.00, 440.00, 523.25, 587.33, 659.25, 783.99, 880.00, 1046.50};
    constexpr int noteSamples = kNoteFrames * kAacFrameSamples;
    constexpr int melodySamples = kMelodyFrames * kAacFrameSamples;
    const double noteSeconds = double(noteSamples) / kAudioRate;
    Seeded r(stableHash("melody/" + spec.flvid));
    std::ostringstream g;
    for (int i = 0; i < kNotes; ++i) {
        g << "sine=f=" << kScale[r.next() % 8] << ":r=" << kAudioRate << ":d=" << noteSeconds + 0.01
          << ",atrim=end_sample=" << noteSamples << ",afade=t=in:d=0.02,afade=t=out:st=" << noteSeconds - 0.05
          << ":d=0.05[n" << i << "];\n";
    }
    for (int i = 0; i < kNotes; ++i)
        g << "[n" << i << "]";
    g << "concat=n=" << kNotes << ":v=0:a=1,aloop=loop=-1:size=" << melodySamples
      << ",atrim=end_sample=" << periods * melodySamples << ",volume=2[a]\n";
    return g.str();
}

// The picture of one piece: the MV's colour, its title, its running time and a note that
// crosses once.
std::string pictureGraph(const ClipSpec& spec, const Format& f, const fs::path& titleFile,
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
      << ":d=" << kPieceSeconds << ",\n"
      << "drawtext=" << font << ":expansion=none:textfile='" << titleFile.string()
      << "':fontcolor=white:borderw=2:bordercolor=black@0.4:fontsize=" << titleSize
      << ":x=(w-tw)/2:y=h*0.28,\n"
      << "drawtext=" << font << ":expansion=none:textfile='" << timeFile.string()
      << "':fontcolor=white:fontsize=" << timeSize << ":x=(w-tw)/2:y=h*0.52,\n"
      << "drawtext=" << font << ":text='♪':fontcolor=0xffd200:fontsize=" << titleSize << ":x=mod(t*w/"
      << kPieceSeconds << "\\,w):y=h*0.72,format=yuv420p[v];\n";
    return g.str();
}

// The frames of an ADTS stream, in order; empty when the bytes are not one.
std::vector<std::string_view> adtsFrames(std::string_view bytes) {
    std::vector<std::string_view> frames;
    while (!bytes.empty()) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
        if (bytes.size() < 7 || b[0] != 0xFF || (b[1] & 0xF0) != 0xF0) return {};
        const std::size_t length = (std::size_t(b[3] & 0x03) << 11) | (std::size_t(b[4]) << 3) | (b[5] >> 5);
        if (length < 7 || length > bytes.size()) return {};
        frames.push_back(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return frames;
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

// Makes the file exactly `size` bytes by growing its media data box (the last box, as the
// muxer leaves a file whose index comes first) with bytes no sample refers to. A player that
// walks the file's boxes then ends at the media data and never looks past it: a box after it
// would cost a seek to the file's end before the first picture.
bool padTo(const fs::path& path, std::uint64_t size, std::string* why) {
    auto failed = [&](const std::string& what) {
        if (why) *why = what;
        return false;
    };
    std::error_code ec;
    const std::uint64_t made = fs::file_size(path, ec);
    if (ec) return failed("no clip was written");
    if (made > size)
        return failed("the clip came out larger (" + std::to_string(made) + " bytes) than its size " +
                      std::to_string(size));
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    auto bigEndian = [](const unsigned char* b, int n) {
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | b[i];
        return v;
    };
    // The last top-level box, and where its size field is.
    std::uint64_t at = 0, last = 0, lastSize = 0;
    bool wide = false;
    std::string lastType;
    while (file && at + 8 <= made) {
        unsigned char header[16];
        file.seekg(std::streamoff(at));
        if (!file.read(reinterpret_cast<char*>(header), 8)) break;
        std::uint64_t box = bigEndian(header, 4);
        const bool boxWide = box == 1;
        if (boxWide) {
            if (!file.read(reinterpret_cast<char*>(header + 8), 8)) break;
            box = bigEndian(header + 8, 8);
        } else if (box == 0) {
            box = made - at; // runs to the end of the file
        }
        if (box < 8 || at + box > made) return failed("the clip's boxes do not add up to its length");
        last = at, lastSize = box, wide = boxWide;
        lastType.assign(reinterpret_cast<const char*>(header + 4), 4);
        at += box;
    }
    if (at != made || lastType != "mdat") return failed("the clip does not end with its media data");
    const std::uint64_t grown = lastSize + (size - made);
    if (!wide && grown > 0xFFFFFFFFu) return failed("the clip's media data outgrows its box");
    unsigned char field[8];
    const int width = wide ? 8 : 4;
    for (int i = 0; i < width; ++i)
        field[i] = static_cast<unsigned char>(grown >> (8 * (width - 1 - i)));
    file.seekp(std::streamoff(wide ? last + 8 : last));
    file.write(reinterpret_cast<const char*>(field), width);
    file.seekp(0, std::ios::end);
    const std::string zeros(64 * 1024, '\0');
    for (std::uint64_t left = size - made; left > 0 && file;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(left, zeros.size()));
        file.write(zeros.data(), std::streamsize(n));
        left -= n;
    }
    file.close();
    if (!file) return failed("cannot pad the clip");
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
    auto fail = [&](const std::string& failure) {
        cleanup();
        kit::logError("devserver", "cannot make the clip " + path + ": " + failure);
        if (why) *why = failure;
        return false;
    };
    const fs::path dir(workDir);
    const fs::path titleFile = dir / "title.txt", timeFile = dir / "time.txt", graphFile = dir / "graph.txt";
    const fs::path pieceVideo = dir / "piece.h264", pieceAudio = dir / "piece.aac";
    const fs::path video = dir / "video.h264", audio = dir / "audio.aac", out = dir / "clip.mp4";
    const fs::path log = dir / "ffmpeg.log";
    // Three times through the melody: the middle one is copied, clear of the encoder's start and end.
    constexpr int melodyPeriods = 3;
    if (!writeText(titleFile, spec.title.empty() ? spec.flvid : spec.title) ||
        !writeText(timeFile, clockText(spec.durationMs / 1000)) ||
        !writeText(graphFile, pictureGraph(spec, f, titleFile, timeFile) + melodyGraph(spec, melodyPeriods)))
        return fail("cannot write the clip's recipe in " + workDir);

    // The piece: closed groups of pictures (x264's default), a keyframe at every interval and
    // nowhere else, so any copy of it decodes from its first frame. The fastest preset also
    // turns x264's deblocking filter off, and without it the moving note and the text edges
    // smear into blocks in every first second after a keyframe (where a player starts, or
    // resumes after a quality switch). On again, it costs little.
    const std::string ceiling = std::to_string(f.videoCeiling / 1000) + "k";
    const std::string interval = std::to_string(kKeyframeInterval);
    std::string failure;
    if (!runFfmpeg({"-nostdin", "-v", "error", "-y", "-filter_complex_script", graphFile.string(), "-map", "[v]",
                    "-c:v", "libx264", "-preset", "ultrafast", "-x264-params", "deblock=1", "-crf", "26", "-maxrate",
                    ceiling, "-bufsize", ceiling, "-g", interval, "-keyint_min", interval, "-sc_threshold", "0", "-f", "h264",
                    pieceVideo.string(), "-map", "[a]", "-c:a", "aac", "-b:a", std::to_string(kAudioBitsPerSecond),
                    "-ac", "1", "-ar", std::to_string(kAudioRate), "-f", "adts", pieceAudio.string()},
                   log, &failure))
        return fail(failure);

    // The full length, copied: the picture piece after piece, the sound a melody at a time.
    const std::string pieceBytes = readText(pieceVideo, 64 << 20);
    const std::string soundBytes = readText(pieceAudio, 64 << 20);
    const auto frames = adtsFrames(soundBytes);
    if (pieceBytes.empty() || frames.size() < std::size_t(2 * kMelodyFrames))
        return fail("ffmpeg made no usable piece");
    {
        std::ofstream v(video, std::ios::binary | std::ios::trunc);
        const int pieces = int(std::ceil(seconds / kPieceSeconds));
        for (int i = 0; i < pieces && v; ++i)
            v << pieceBytes;
        std::ofstream a(audio, std::ios::binary | std::ios::trunc);
        const double melodySeconds = double(kMelodyFrames * kAacFrameSamples) / kAudioRate;
        const int melodies = int(std::ceil(seconds / melodySeconds)) + 1;
        for (int i = 0; i < melodies && a; ++i)
            for (int k = kMelodyFrames; k < 2 * kMelodyFrames; ++k)
                a << frames[std::size_t(k)];
        if (!v.flush() || !a.flush()) return fail("cannot write the clip's streams in " + workDir);
    }
    // The copied picture is timed by its frame rate alone (whole ticks of a 1/12 s frame, so a
    // player reads a steady rate at once); the sound keeps the frames that end within the
    // running time.
    const auto soundFrames = std::int64_t(double(spec.durationMs) * kAudioRate / 1000 / kAacFrameSamples);
    if (!runFfmpeg({"-nostdin", "-v", "error", "-y", "-r", std::to_string(kFramesPerSecond), "-f", "h264", "-i",
                    video.string(), "-f", "aac", "-i", audio.string(), "-map", "0:v", "-map", "1:a", "-c", "copy",
                    "-frames:a", std::to_string(soundFrames), "-t", std::to_string(seconds), "-movflags",
                    "+faststart", "-f", "mp4", out.string()},
                   log, &failure) ||
        !padTo(out, *clipSize(spec.quality, spec.durationMs), &failure))
        return fail(failure);
    // The first clip in place wins: another process may have made the same one meanwhile and
    // already served its bytes, and two encodings need not be identical, so a clip once in
    // place is never replaced (a resumed download must find the bytes it started on).
    if (::link(out.c_str(), path.c_str()) != 0 && errno != EEXIST)
        return fail(std::string("cannot move the clip into place: ") + std::strerror(errno));
    cleanup();
    return true;
}

} // namespace devserver
