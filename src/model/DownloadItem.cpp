/*
 * Snapshots a video's text fields into a download record that later edits to the video cannot
 * alter.
 */
#include "src/model/DownloadItem.h"

#include "kit/runtime/RunLoop.h"
#include "src/model/Video.h"

namespace qelu {

// The main run loop's clock supplies the queueing date.
DownloadItem::DownloadItem(const Video& video, std::int32_t videoType)
    : cid(video.cid), flvid(video.flvid), pic(video.pic), progress(0), size(0), state(DownloadState::Waiting),
      textid(video.textid), title(video.title), date{kit::RunLoop::main().now()}, url(video.Web_url),
      status(kDownloadStatusIncomplete), type(videoType), singer(video.singer), duration(video.duration) {}

} // namespace qelu
