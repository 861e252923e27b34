#pragma once
// One music video as the server, the lists, the player and the share code see it.
// Lists, the play queue and the player hold the same object (std::shared_ptr<Video>),
// so a field set by one (playURL, textid, isLike) is seen by all.

#include "kit/base/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelu {

struct DownloadItem;
class Video;
using VideoPtr = std::shared_ptr<Video>;
using Text = std::optional<std::string>; // a text field that may be nil

class Video {
public:
    // Filled from a server dictionary (JSON key in the comment where it differs).
    Text bpic;
    Text chk_yn;
    Text cid;
    Text cname;
    Text comment_num;
    Text duration; // milliseconds as decimal text
    Text flvid;    // the video id: the key of every request, file name and comparison
    Text introduce;
    Text mpic;
    Text opera_id;
    Text pic;
    Text tags;
    Text times;
    Text title;
    Text user_id;
    Text videotype;
    Text rtipad_filesize;
    Text vga_filesize;
    Text singer;
    Text Web_url; // "web_url"
    Text style;
    Text historyTime; // "history_time": resume position in seconds
    Text url;         // a link opened outside the app for entries whose type is not "1"
    Text type;        // missing or "1": an MV

    // Set by the screens and the player, never read from a dictionary.
    Text textid;
    Text isLike;  // "like" or "dislike"
    Text playURL; // the remote stream or a "file://" URL of the local file
    bool isSelected = false;

    // A new Video from one server dictionary: each key read through stringWithObject
    // (text unchanged, numbers as decimal text, anything else left nil). A value that is
    // not a dictionary gives nullptr.
    [[nodiscard]] static VideoPtr videoWithDictionary(const kit::Dictionary& dict);
    [[nodiscard]] static VideoPtr videoWithDictionary(const kit::Value& dict);
    // One Video per dictionary element, in order; other elements are skipped (so indexes
    // shift past them). A missing, empty or non-array value gives an empty array.
    [[nodiscard]] static std::vector<VideoPtr> videosWithDictionary(const kit::Value* array);
    [[nodiscard]] static std::vector<VideoPtr> videosWithDictionary(const kit::Value& array) {
        return videosWithDictionary(&array);
    }
    // A Video for a stored download record that plays "<finishedFolder>/<flvid>.mp4".
    // nullptr when the record's flvid is not a safe video id: no path is built from it.
    [[nodiscard]] static VideoPtr videoWithManagedObject(const DownloadItem& record,
                                                         std::string_view finishedFolder);
    // The same from the record's attributes by name.
    [[nodiscard]] static VideoPtr videoWithManagedObject(const kit::Dictionary& record,
                                                         std::string_view finishedFolder);

    // The text form of a value: text unchanged, a number as its decimal text, else nil.
    [[nodiscard]] static Text stringWithObject(const kit::Value* value);
};

} // namespace qelu
