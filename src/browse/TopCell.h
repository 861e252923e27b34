#pragma once
// One row of the chart: the rank picture, the MV's picture under a button, its title and
// singer, and a button over the whole row. Made from the interface "TopCell" with the chart
// page as owner; the page wires the two buttons.

#include "src/model/Video.h"

#include "kit/ui/TableView.h"

#include <memory>
#include <string>

namespace kit::ui {
class Button;
class ImageView;
class Label;
} // namespace kit::ui

namespace qelu {

class RemoteImage;

class TopCell : public kit::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "TopCell";
    static constexpr const char* kPlaceholder = "list_pic";

    TopCell();
    ~TopCell() override;
    [[nodiscard]] std::string className() const override { return "TopCell"; }

    // A cell from the interface "TopCell".
    [[nodiscard]] static std::shared_ptr<TopCell>
    fromInterface(const std::shared_ptr<kit::ui::Responder>& owner);

    // The fonts of the title (18) and the singer (15).
    void initUI();
    // Title, singer and the MV's small picture.
    void configCellWith(const Video& video);
    // The picture of `url` in the row's picture view: at once when cached (memory, then disk),
    // else loaded with the placeholder showing meanwhile.
    void downloagImage(const std::string& url);

    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& lineNumIV() const { return lineNumIV_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& timesL() const { return timesL_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& iconIV() const { return iconIV_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& picIV() const { return picIV_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& nameL() const { return nameL_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& authorL() const { return authorL_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& picBtn() const { return picBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& backBtn() const { return backBtn_; }

private:
    friend struct TopCellOutlets;
    std::shared_ptr<kit::ui::ImageView> lineNumIV_;
    std::shared_ptr<kit::ui::Label> timesL_;
    std::shared_ptr<kit::ui::ImageView> iconIV_;
    std::shared_ptr<kit::ui::ImageView> picIV_;
    std::shared_ptr<kit::ui::Label> nameL_;
    std::shared_ptr<kit::ui::Label> authorL_;
    std::shared_ptr<kit::ui::Button> picBtn_;
    std::shared_ptr<kit::ui::Button> backBtn_;
    std::shared_ptr<RemoteImage> picture_;
};

} // namespace qelu
