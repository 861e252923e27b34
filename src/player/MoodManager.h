#pragma once
// Mood tags for the playing MV. A choice goes to the server at once ("check_mood") when there
// is a network; otherwise it waits in Documents/"mood.plist" (oldest first) and the queue
// drains when the app becomes active: one entry per successful reply, until the file is gone.
//
// A live choice that fails for want of a network or in transport joins the queue, so no
// choice is lost; a server's refusal drops it. One queued entry is in flight at a time, so a
// becoming-active during a drain never sends the same entry twice.

#include "src/protocol/ProtocolTools.h"

#include "kit/base/Value.h"

#include <memory>
#include <optional>
#include <string>

namespace qelu {

class MoodManager : public ProtocolToolsDelegate, public std::enable_shared_from_this<MoodManager> {
public:
    static constexpr const char* kProtocol = "check_mood";
    static constexpr const char* kFileName = "mood.plist";
    // The info key that marks a choice sent live, not from the queue (never sent).
    static constexpr const char* kLiveKey = "live";

    MoodManager();
    ~MoodManager() override;

    [[nodiscard]] static std::shared_ptr<MoodManager> sharedInstance();

    // With a network the request, else the queue.
    void uploadMood(const kit::Value& moodId, const std::string& flvid);
    // With a network, a non-empty queue and no queued entry in flight: sends the first entry.
    void uploadLocal();
    // The "check_mood" request; `live` marks a choice just made (not a queued entry).
    void doUploadMood(const kit::Value& moodId, const std::string& flvid, bool live);
    // Appends {"moodId", "flvid"} to the queue file and writes it whole, atomically.
    void doSaveMood(const kit::Value& moodId, const std::string& flvid);
    // Removes the first entry whose "moodId" and "flvid" match as text; deletes the file when
    // nothing is left.
    // Whether an entry left the file.
    bool doDeleteMood(const kit::Value& moodId, const std::string& flvid);
    // The queue file read whole; nil when there is none (or it is no list).
    [[nodiscard]] std::optional<kit::Array> getLocalMood() const;
    void deleteLocalMoodFile();
    [[nodiscard]] static std::string getAbsolutePath();

    void protocolFinish(const kit::Dictionary& result) override;
    void protocolError(const kit::Dictionary& error) override;

    [[nodiscard]] bool isDraining() const { return draining_; }

private:
    void start();
    // Writes the queue, or deletes the file when it is empty.
    bool writeLocalMood(const kit::Array& entries);

    std::shared_ptr<ProtocolTools> protocolTools_;
    bool started_ = false;
    bool draining_ = false;
};

} // namespace qelu
