#pragma once
// The content of the search toolbar, from the interface "SearchItemView" with the toolbar as
// owner: the keyword field on its background, the search button, quick play and refresh with
// its spinner and label (browsing pages), the back button and the page title (search page),
// and the bar's backgrounds. The toolbar lays the pieces out for its two layouts.

#include "kit/ui/View.h"

#include <memory>
#include <string>

namespace kit::ui {
class ActivityIndicator;
class Button;
class ImageView;
class Label;
class TextField;
} // namespace kit::ui

namespace qelu {

class SearchItemView : public kit::ui::View {
public:
    static inline const kit::ui::Rect kFrame{0, 0, 1024, 67};

    explicit SearchItemView(const kit::ui::Rect& frame);
    ~SearchItemView() override;
    [[nodiscard]] std::string className() const override { return "SearchItemView"; }

    [[nodiscard]] const std::shared_ptr<kit::ui::TextField>& textField() const { return textField_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& searchButton() const { return searchButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& playButton() const { return playButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& backButton() const { return backButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& freshButton() const { return freshButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& freshLabel() const { return freshLabel_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& titleImageView() const { return titleImageView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ActivityIndicator>& indicatorView() const {
        return indicatorView_;
    }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& backgroud() const { return backgroud_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& totalBackground() const { return totalBackground_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& textFiledBg() const { return textFiledBg_; }

private:
    friend struct SearchItemViewOutlets;
    std::shared_ptr<kit::ui::TextField> textField_;
    std::shared_ptr<kit::ui::Button> searchButton_;
    std::shared_ptr<kit::ui::Button> playButton_;
    std::shared_ptr<kit::ui::Button> backButton_;
    std::shared_ptr<kit::ui::Button> freshButton_;
    std::shared_ptr<kit::ui::Label> freshLabel_;
    std::shared_ptr<kit::ui::Label> titleImageView_;
    std::shared_ptr<kit::ui::ActivityIndicator> indicatorView_;
    std::shared_ptr<kit::ui::ImageView> backgroud_;
    std::shared_ptr<kit::ui::ImageView> totalBackground_;
    std::shared_ptr<kit::ui::ImageView> textFiledBg_;
};

} // namespace qelu
