/*
 * Works in two separate passes that meet only in the key-value store and the image cache. The
 * fetching pass runs from imageLaucher through protocolFinish to praseData, which stores the
 * answer and has downloadImage fill the cache. The showing pass starts at showViewJudge, which
 * lets Judge turn a stored answer into decoded pictures. Each finished fade then calls
 * animationDidStop, which steps index_ through arrayList_ until the list is used up.
 */
#include "src/browse/ImageLaucher.h"

#include "src/app/MVRootViewController.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"

#include "kit/base/Url.h"
#include "kit/net/ImageCache.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"

#include <string>

namespace qelu {

using namespace kit::ui;
using kit::Value;

namespace {

constexpr const char* kCurrentKey = "userInfo";
// praseData writes this key only while an answer is already kept under the current key.
constexpr const char* kPendingKey = "userInfo_1";

// The entries of a kept answer's result."data", or nullptr when there is no such list.
const kit::Array* entriesOf(const std::optional<Value>& answer) {
    if (!answer) return nullptr;
    const Value* result = answer->find("result");
    const Value* data = result ? result->find("data") : nullptr;
    return data ? data->array() : nullptr;
}
// The list lives in the answer: never look into a temporary one.
const kit::Array* entriesOf(std::optional<Value>&&) = delete;

// An entry's picture URL, when the entry is one the image service may fetch.
std::optional<std::string> pictureURL(const Value& entry) {
    const Value* pic = entry.find("pic");
    if (!pic || !pic->isString() || !kit::url::isHttp(*pic->string())) return std::nullopt;
    return *pic->string();
}

} // namespace

// The client needs a weak reference to an object already owned, so the constructor cannot set it.
// A launcher built without make receives no answers from its client.
std::shared_ptr<ImageLaucher> ImageLaucher::make() {
    auto launcher = std::make_shared<ImageLaucher>();
    launcher->protocolTools_->setDelegate(std::weak_ptr<ProtocolToolsDelegate>(launcher));
    return launcher;
}

ImageLaucher::ImageLaucher() : protocolTools_(std::make_shared<ProtocolTools>()) {}

ImageLaucher::~ImageLaucher() {
    // protocolTools() hands out shared ownership, so the client can outlive the launcher and must
    // not keep it as delegate.
    protocolTools_->setDelegate({});
    // The root view also holds the launch view, so dropping view_ alone would leave the picture on
    // screen.
    if (view_) view_->removeFromSuperview();
}

// Recurses through dictionaries and arrays, dropping object values along with nulls: {a: null, b:
// [1, null, 2]} becomes {b: [1, 2]}. Containers emptied this way stay, and a null passed in at the
// top comes back unchanged.
Value ImageLaucher::normalized(const Value& answer) {
    if (const kit::Dictionary* d = answer.dictionary()) {
        kit::Dictionary out;
        for (const auto& [key, value] : *d)
            if (!value.isNull() && !value.isObject()) out.emplace(key, normalized(value));
        return Value(std::move(out));
    }
    if (const kit::Array* a = answer.array()) {
        kit::Array out;
        for (const Value& value : *a)
            if (!value.isNull() && !value.isObject()) out.push_back(normalized(value));
        return Value(std::move(out));
    }
    return answer;
}

// ---- Fetching

void ImageLaucher::imageLaucher() {
    protocolTools_->requestProtocolSignWithParams(
        {{"type", Value("get_start_pic")}, {"app_type", Value("ipad")}}, {{"protocol", Value("start_pic")}});
}

// A first answer becomes the current one and a different one becomes pending. A repeated one is
// not stored again, but its pictures are requested once more, which gives failed downloads another
// chance. While an answer is pending, any further one is dropped without a download.
void ImageLaucher::praseData(const kit::Dictionary& answer) {
    const auto current = StorageTools::valueForKey(kCurrentKey);
    // One newer answer waits at a time.
    if (current && StorageTools::valueForKey(kPendingKey)) return;
    const Value kept = normalized(Value(answer));
    if (current && *current == kept) {
        downloadImage(kCurrentKey);
    } else if (current) {
        // Stored before the download starts, because downloadImage reads the answer back by its
        // key.
        StorageTools::cacheValueWithKey(kPendingKey, kept);
        downloadImage(kPendingKey);
    } else {
        StorageTools::cacheValueWithKey(kCurrentKey, kept);
        downloadImage(kCurrentKey);
    }
}

void ImageLaucher::downloadImage(std::string_view key) {
    const auto kept = StorageTools::valueForKey(key);
    const kit::Array* entries = entriesOf(kept);
    if (!entries) return;
    auto cache = kit::ImageCache::shared();
    // The pictures only go into the cache; what the service reports back changes nothing.
    for (const Value& entry : *entries)
        if (auto url = pictureURL(entry))
            cache->download(*url, weak_from_this(), [](const kit::ImageBytes&, const std::string&) {});
}

// ---- Showing

std::optional<ImageLaucher::Pictures> ImageLaucher::Judge(std::string_view key) {
    const auto kept = StorageTools::valueForKey(key);
    const kit::Array* entries = entriesOf(kept);
    if (!entries || entries->empty()) return Pictures{};
    auto cache = kit::ImageCache::shared();
    Pictures pictures;
    for (const Value& entry : *entries) {
        // An entry that is not a picture of the web counts as one not cached: never shown.
        auto url = pictureURL(entry);
        if (!url) return std::nullopt;
        auto bytes = cache->imageFromCache(*url);
        // Cached bytes that do not decode count the same as a picture not cached.
        auto picture = bytes ? Image::fromData(*bytes) : nullptr;
        if (!picture) return std::nullopt;
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

// A pending answer takes precedence, and the current one is tried only when none is pending.
void ImageLaucher::showViewJudge(MVRootViewController& root) {
    index_ = 0;
    if (const auto pending = StorageTools::valueForKey(kPendingKey)) {
        auto pictures = Judge(kPendingKey);
        if (pictures && !pictures->empty()) {
            // Promotes the pending answer, so later launches show it as the current one and
            // praseData has room for another.
            StorageTools::cacheValueWithKey(kCurrentKey, *pending);
            StorageTools::removeValueForKey(kPendingKey);
            arrayList_ = *pictures;
            showUIWithViewController(root, std::move(*pictures));
            return;
        }
        // There is no falling back to the older pictures: both answers go, and the next one to
        // arrive is stored as a first answer.
        StorageTools::removeValueForKey(kCurrentKey);
        StorageTools::removeValueForKey(kPendingKey);
    } else if (auto pictures = Judge(kCurrentKey); pictures && !pictures->empty()) {
        arrayList_ = *pictures;
        showUIWithViewController(root, std::move(*pictures));
        return;
    }
    // With nothing to show, the prompt is called directly; after a show it is triggered by the
    // notification from animationDidStop.
    root.showHaoping();
}

void ImageLaucher::showUIWithViewController(MVRootViewController& root, Pictures pictures) {
    // fade reads arrayList_ at index 0 unchecked, so an empty list must stop here.
    if (pictures.empty()) return;
    arrayList_ = std::move(pictures);
    index_ = 0;
    if (view_) view_->removeFromSuperview();
    view_ = std::make_shared<View>(kFrame);
    view_->setBackgroundColor(Color::whiteColor());
    root.view()->addSubview(view_);
    imageView_ = std::make_shared<ImageView>(kFrame);
    view_->addSubview(imageView_);
    fade();
}

void ImageLaucher::fade() {
    imageView_->setImage(arrayList_[std::size_t(index_)]);
    // The finished fade before it is let go first: only one fade holds the picture at a time.
    imageView_->layer().removeAllAnimations();
    // The duration is passed as a whole number, so a fraction in kFadeSeconds would be cut: 2.5
    // would become 2.
    imageView_->layer().addAnimation(
        Tools::animationOpen("opacity", std::weak_ptr<LayerAnimationDelegate>(shared_from_this()), 1, 0,
                             int(kFadeSeconds)),
        std::to_string(index_));
}

void ImageLaucher::animationDidStop(LayerAnimation&, bool finished) {
    // A fade cut short (the launch view taken away) ends nothing here.
    if (!finished || !view_) return;
    // With two pictures, index_ goes from 0 to 1 and fades the second, then reaches 2 and ends the
    // show.
    ++index_;
    if (index_ >= int(arrayList_.size())) {
        // The launch view goes before the notification is posted, so it no longer covers whatever
        // the observers bring up.
        view_->removeFromSuperview();
        kit::NotificationCenter::defaultCenter().post("showHaoping");
        return;
    }
    fade();
}

} // namespace qelu
