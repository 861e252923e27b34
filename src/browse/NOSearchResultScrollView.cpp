/*
 * Fills a scroll view with up to eight recommended MVs. getData sends the request, protocolFinish
 * turns a matching answer into dataList_, and addMovieItem rebuilds the tiles from it. Each tile
 * carries its position in dataList_ as its index, which goToPlayer uses to find the tapped MV, so
 * list and tiles must change together. The panel must be owned by a shared_ptr, since getData and
 * addMovieItem call sharedFromThis.
 */
#include "src/browse/NOSearchResultScrollView.h"

#include "src/browse/CategoryView.h"
#include "src/browse/MVItemView.h"

#include "kit/ui/Button.h"

#include <algorithm>

namespace qelu {

using namespace kit::ui;
using kit::Value;

namespace {
// The tiles: 244 x 151, 252 points apart across and 159 down, two rows of four.
constexpr double kTileX = 4, kTileY = 12, kTileStepX = 252, kTileStepY = 159;
constexpr double kTileWidth = 244, kTileHeight = 151;
constexpr int kTileType = 4;
} // namespace

NOSearchResultScrollView::NOSearchResultScrollView(const Rect& frame) : ScrollView(frame) {}

NOSearchResultScrollView::~NOSearchResultScrollView() {
    if (protocolTools_) {
        // The delegate goes first, so that the cancel cannot report to a panel being destroyed.
        protocolTools_->setDelegate({});
        protocolTools_->cancelAllProtocolRequest();
    }
}

// The column is i % 4 and the row i / 4: tile 5 lies at x = 4 + 252 = 256, y = 12 + 159 = 171.
// Tile 7 ends at 1004 across and 322 down, inside kContentSize.
Rect NOSearchResultScrollView::tileFrame(int i) {
    return {kTileX + kTileStepX * (i % kColumns), kTileY + kTileStepY * (i / kColumns), kTileWidth, kTileHeight};
}

void NOSearchResultScrollView::getData() {
    if (!protocolTools_) {
        protocolTools_ = std::make_shared<ProtocolTools>();
        protocolTools_->setDelegate(std::static_pointer_cast<NOSearchResultScrollView>(sharedFromThis()));
    }
    cancelRequest();
    const kit::Dictionary params = kit::Params{{"type", Value("get_commend")},
                                               {"app_type", Value("ipad")},
                                               {"start", Value("0")},
                                               {"num", Value(std::to_string(kMaxItems))}}
                                       .dictionary();
    // protocolFinish expects this same name under "protocol" and drops an answer that has another.
    protocolTools_->requestProtocolSignWithParams(params, kit::Params{{"protocol", Value(kProtocol)}}.dictionary());
}

void NOSearchResultScrollView::cancelRequest() {
    if (protocolTools_) protocolTools_->cancelAllProtocolRequest();
}

void NOSearchResultScrollView::protocolFinish(const kit::Dictionary& answer) {
    if (kit::stringAt(answer, "protocol") != kProtocol) return;
    const Value* result = kit::find(answer, "result");
    const Value* data = result ? result->find("data") : nullptr;
    // An empty list, or data that is no list, leaves the current tiles and dataList_ as they are.
    if (!data || !data->isArray() || data->array()->empty()) return;
    dataList_ = Video::videosWithDictionary(data);
    addMovieItem();
}

void NOSearchResultScrollView::addMovieItem() {
    // Walks a copy of the list, because removeFromSuperview changes the view's own. Subviews that
    // are not tiles are kept.
    for (auto subviews = this->subviews(); auto& v : subviews)
        if (dynamic_cast<MVItemView*>(v.get())) v->removeFromSuperview();
    std::weak_ptr<NOSearchResultScrollView> weak = std::static_pointer_cast<NOSearchResultScrollView>(sharedFromThis());
    const int count = std::min(int(dataList_.size()), kMaxItems);
    for (int i = 0; i < count; ++i) {
        const Video& video = *dataList_[std::size_t(i)];
        auto tile = std::make_shared<MVItemView>(tileFrame(i), kTileType);
        tile->setIndex(i);
        tile->button()->addTarget(
            weak, "goToPlayer",
            [weak](Control& control, const Touch*) {
                if (auto panel = weak.lock()) panel->goToPlayer(static_cast<Button&>(control));
            },
            ControlEventTouchUpInside);
        addSubview(tile);
        // The larger picture: these tiles have room for it.
        if (video.bpic) tile->downloagImage(*video.bpic);
        tile->freshLable(video.title, video.singer);
    }
    setContentSize(kContentSize);
}

void NOSearchResultScrollView::goToPlayer(Button& button) {
    auto* tile = dynamic_cast<MVItemView*>(button.superviewPtr());
    if (!tile || tile->index() < 0 || std::size_t(tile->index()) >= dataList_.size()) return;
    const VideoPtr& video = dataList_[std::size_t(tile->index())];
    if (auto d = categoryDelegate(); d && video) d->gotoPlayer(video);
}

} // namespace qelu
