#pragma once
// The one MV tile of the browsing screens: a picture button (the MV's picture is its
// background), an optional frame picture behind it, a dark caption bar with the title on the
// left and the singer on the right. The tile holds no Video: its host fills it and finds the
// item again by the tile's `index` and `page`.
//
// Layout types: 0 carousel page, 1 home grid tile and fourth side slot, 2 third side slot,
// 3 first and second side slots, 4 grid-list row and the search page's no-result panel.

#include "kit/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace kit::ui {
class Button;
class ImageView;
class Label;
} // namespace kit::ui

namespace qelu {

class RemoteImage;

class MVItemView : public kit::ui::View {
public:
    // initWithFrame:withType:
    MVItemView(const kit::ui::Rect& frame, int type);
    ~MVItemView() override;
    [[nodiscard]] std::string className() const override { return "MVItemView"; }

    // The caption: title cut at 0.8 x the button width, the singer (trimmed) after it in what
    // is left, hidden when nothing is left. A missing text counts as width 0.
    void freshLable(const std::optional<std::string>& title, const std::optional<std::string>& singer);
    // The MV picture now: from the cache (memory, then disk) or loaded, with the type's
    // placeholder until it arrives.
    void downloagImage(const std::string& url);
    // The picture only when the memory cache holds it, else "sort_pic": cheap while a list scrolls.
    void downloadImageForSort(const std::string& url);
    // Blank: no pending load, "sort_pic", empty caption.
    void freshItem();
    // Gives back the decoded picture (the placeholder shows); the next load of the tile's
    // picture finds it in the disk cache.
    void releasePicture();
    // copyWithZone: a new tile of the same frame and type, nothing else copied.
    [[nodiscard]] std::shared_ptr<MVItemView> copy() const;

    // The press highlight of the home page: the frame picture of this type, pressed or normal
    // (types 1 to 3; other types have no frame picture).
    void setFramePressed(bool pressed);

    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& button() const { return button_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& backImageView() const { return backImageView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& maskView() const { return maskView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& leftL() const { return leftL_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& rightL() const { return rightL_; }

    [[nodiscard]] int index() const { return index_; }
    void setIndex(int index) { index_ = index; }
    [[nodiscard]] int page() const { return page_; }
    void setPage(int page) { page_ = page; }
    [[nodiscard]] int mvItemDataType() const { return mvItemDataType_; }
    void setMvItemDataType(int type) { mvItemDataType_ = type; }
    [[nodiscard]] int mvItemViewType() const { return mvItemViewType_; }

    // Picture names by type.
    [[nodiscard]] static const char* placeholderName(int type);
    // nullptr for types without a frame picture.
    [[nodiscard]] static const char* frameImageName(int type, bool pressed);

private:
    void initExplainView(int type);
    void showPicture(const std::shared_ptr<const kit::ui::Image>& image);
    void showPlaceholder(const char* name);

    std::shared_ptr<kit::ui::Button> button_;
    std::shared_ptr<kit::ui::ImageView> backImageView_;
    std::shared_ptr<kit::ui::View> maskView_;
    std::shared_ptr<kit::ui::Label> leftL_;
    std::shared_ptr<kit::ui::Label> rightL_;
    std::shared_ptr<RemoteImage> loader_;
    int index_ = 0;
    int mvItemDataType_ = 0;
    int page_ = 0;
    int mvItemViewType_ = 0;
};

} // namespace qelu
