/*
 * Builds the shared Video objects that the rest of the app passes around, from server dictionaries
 * or from stored download records. Server data is read key by key through textAt, so a missing key
 * leaves a nil field and never fails the whole object. Both record overloads start with
 * localVideo, which gives up on an id that can't name a file and otherwise sets the id and the
 * local play address; they then copy what the record holds.
 */
#include "src/model/Video.h"

#include "src/model/DownloadItem.h"
#include "src/model/VideoId.h"

namespace qelu {

namespace {

Text textAt(const kit::Dictionary& dict, std::string_view key) {
    return Video::stringWithObject(kit::find(dict, key));
}

// Nothing here looks at the disk: the address is set whether or not the file exists, so callers
// wanting a playable file check that themselves.
VideoPtr localVideo(Text flvid, std::string_view finishedFolder) {
    if (!flvid) return nullptr;
    auto path = videoFilePath(finishedFolder, *flvid);
    if (!path) return nullptr;
    auto video = std::make_shared<Video>();
    // The move comes after the path is built, since it empties the text that videoFilePath reads.
    video->flvid = std::move(flvid);
    video->playURL = fileURLWithPath(*path);
    return video;
}

} // namespace

Text Video::stringWithObject(const kit::Value* value) {
    if (!value) return std::nullopt;
    return value->stringWithObject();
}

VideoPtr Video::videoWithDictionary(const kit::Dictionary& d) {
    auto v = std::make_shared<Video>();
    v->bpic = textAt(d, "bpic");
    v->chk_yn = textAt(d, "chk_yn");
    v->cid = textAt(d, "cid");
    v->cname = textAt(d, "cname");
    v->comment_num = textAt(d, "comment_num");
    v->duration = textAt(d, "duration");
    v->flvid = textAt(d, "flvid");
    v->introduce = textAt(d, "introduce");
    v->mpic = textAt(d, "mpic");
    v->opera_id = textAt(d, "opera_id");
    v->pic = textAt(d, "pic");
    v->tags = textAt(d, "tags");
    v->times = textAt(d, "times");
    v->title = textAt(d, "title");
    v->user_id = textAt(d, "user_id");
    v->videotype = textAt(d, "videotype");
    v->rtipad_filesize = textAt(d, "rtipad_filesize");
    v->vga_filesize = textAt(d, "vga_filesize");
    v->singer = textAt(d, "singer");
    v->Web_url = textAt(d, "web_url");
    v->style = textAt(d, "style");
    v->historyTime = textAt(d, "history_time");
    v->url = textAt(d, "url");
    v->type = textAt(d, "type");
    return v;
}

VideoPtr Video::videoWithDictionary(const kit::Value& dict) {
    if (auto* d = dict.dictionary()) return videoWithDictionary(*d);
    return nullptr;
}

std::vector<VideoPtr> Video::videosWithDictionary(const kit::Value* array) {
    std::vector<VideoPtr> videos;
    // A null pointer and a value of another type both end as null here, so one test covers them.
    const kit::Array* items = array ? array->array() : nullptr;
    if (!items) return videos;
    videos.reserve(items->size());
    for (const auto& item : *items) {
        // With [dictionary, "x", dictionary] the result has two entries, and result index 1 is
        // source index 2.
        if (auto* d = item.dictionary()) videos.push_back(videoWithDictionary(*d));
    }
    return videos;
}

VideoPtr Video::videoWithManagedObject(const DownloadItem& record, std::string_view finishedFolder) {
    auto v = localVideo(record.flvid, finishedFolder);
    if (!v) return nullptr;
    // A record keeps one picture, so it fills both bpic and pic. Fields a record has no value for
    // here, such as type, stay nil, and a nil type counts as an MV.
    v->bpic = record.pic;
    v->cid = record.cid;
    v->textid = record.textid;
    v->duration = record.duration;
    v->pic = record.pic;
    v->title = record.title;
    v->Web_url = record.url;
    return v;
}

VideoPtr Video::videoWithManagedObject(const kit::Dictionary& record, std::string_view finishedFolder) {
    auto v = localVideo(textAt(record, "flvid"), finishedFolder);
    if (!v) return nullptr;
    v->bpic = textAt(record, "pic");
    v->cid = textAt(record, "cid");
    v->textid = textAt(record, "textid");
    v->duration = textAt(record, "duration");
    v->pic = textAt(record, "pic");
    v->title = textAt(record, "title");
    // The record's "url" goes to Web_url, not to the field called url, just as in the other
    // overload.
    v->Web_url = textAt(record, "url");
    return v;
}

} // namespace qelu
