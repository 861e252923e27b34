#pragma once
// The launch pictures: full-screen pictures the content server announces ("get_start_pic").
// An answer's pictures are fetched into the image cache in the background and shown only at
// a later launch, once every one of them is cached, each fading out in 2 s; then the rating
// prompt gets its turn. The answer in force is kept as "userInfo", a newer different one
// waits as "userInfo_1".

#include "src/protocol/ProtocolTools.h"

#include "kit/base/Value.h"
#include "kit/ui/Layer.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kit::ui {
class Image;
class ImageView;
class View;
} // namespace kit::ui

namespace qelu {

class MVRootViewController;

class ImageLaucher : public ProtocolToolsDelegate,
                     public kit::ui::LayerAnimationDelegate,
                     public std::enable_shared_from_this<ImageLaucher> {
public:
    using Pictures = std::vector<std::shared_ptr<const kit::ui::Image>>;
    static constexpr double kFadeSeconds = 2;
    static inline const kit::ui::Rect kFrame{0, 0, 1024, 768};

    // Made with its own content-server client.
    [[nodiscard]] static std::shared_ptr<ImageLaucher> make();
    ImageLaucher();
    ~ImageLaucher() override;

    // Asks the server for the current launch pictures.
    void imageLaucher();
    void protocolFinish(const kit::Dictionary& answer) override { praseData(answer); }
    // A failed request changes nothing.
    void protocolError(const kit::Dictionary&) override {}

    // Keeps an answer and fetches its pictures (see the class comment).
    void praseData(const kit::Dictionary& answer);
    void downloadImage(std::string_view key);
    // The pictures of the answer kept under `key`: an empty list when it has none to show,
    // nothing when any of them is not cached yet (or an entry is unusable).
    [[nodiscard]] std::optional<Pictures> Judge(std::string_view key);
    // At launch: shows the kept pictures when they are all cached, else lets the rating
    // prompt run at once.
    void showViewJudge(MVRootViewController& root);
    void showUIWithViewController(MVRootViewController& root, Pictures pictures);
    void animationDidStop(kit::ui::LayerAnimation& animation, bool finished) override;

    // An answer as it is kept and compared: null values dropped at every depth (the defaults
    // store cannot hold them, and a stored answer must equal the same answer arriving again).
    [[nodiscard]] static kit::Value normalized(const kit::Value& answer);

    [[nodiscard]] int index() const { return index_; }
    [[nodiscard]] const Pictures& arrayList() const { return arrayList_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& view() const { return view_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& imageView() const { return imageView_; }
    [[nodiscard]] const std::shared_ptr<ProtocolTools>& protocolTools() const { return protocolTools_; }

private:
    void fade();

    std::shared_ptr<ProtocolTools> protocolTools_;
    int index_ = 0;
    Pictures arrayList_;
    std::shared_ptr<kit::ui::ImageView> imageView_;
    std::shared_ptr<kit::ui::View> view_;
};

} // namespace qelu
