#pragma once
// What the player and its queue need from parts of the app that are built around them: the
// download records, the view report, the play-history store, the prompt dialog, the seek
// overlay and usage analytics. Each is one slot; an empty slot does nothing (or answers
// "none"), so the engine runs before those parts exist, and tests fill the slots to watch.
// The slots live in a process-wide instance that test environments reset.

#include "kit/base/Value.h"

#include <functional>
#include <optional>
#include <string>

namespace qelu {

class Video;

struct PlayerHooks {
    // Whether a finished download of the MV exists (by its flvid, already checked safe); a
    // yes also copies the record's cid and textid into the Video.
    std::function<bool(Video&)> isVideoAlreadyDownload;
    // A live view report of the MV (flvid, cid, textid; the date is empty).
    std::function<void(const Video&)> reportVV;
    // The play record: the position as text ("0" or "%lf") for an flvid.
    std::function<void(const std::string& time, const std::string& flvid)> addRecord;
    // The stored resume position in seconds, as text, for an flvid; none when there is none.
    std::function<std::optional<std::string>(const std::string& flvid)> getHistoryTime;
    // The confirm dialog (style 0: quit / continue) with the message and tag. `answer`
    // takes the button pressed (0 quit, 1 continue) and may be dropped unanswered.
    std::function<void(const std::string& message, int tag, std::function<void(int button)> answer)>
        showAlert;
    // The seek overlay on the engine's view ("正在加载中，请您耐心等候", margin 10, y offset 80).
    std::function<void(const std::string& text)> showSeekOverlay;
    std::function<void()> hideSeekOverlay;
    // Told of every window toast the engine shows (the toast itself goes through Tools).
    std::function<void(const std::string& text)> toastShown;
    // Usage analytics: an event with a label, or with attributes.
    std::function<void(const std::string& event, const std::optional<std::string>& label,
                       const kit::Dictionary& attributes)>
        event;
};

// The process-wide slots.
[[nodiscard]] PlayerHooks& playerHooks();

// Analytics through the slot, with a label or with attributes.
void playerEvent(const std::string& event, const std::optional<std::string>& label);
void playerEvent(const std::string& event, const kit::Dictionary& attributes);
// The "protocolError" event for a transport failure or server error (types 2 and 3) of a
// content-server answer; other failures record nothing.
void playerProtocolErrorEvent(const kit::Dictionary& error);
// The window toast, told to the toastShown slot too.
void playerToast(const std::string& text);

} // namespace qelu
