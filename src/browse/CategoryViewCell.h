#pragma once
// One row of the paged grid: four list tiles side by side (tags 1000 to 1003).

#include "kit/ui/TableView.h"

#include <array>
#include <memory>
#include <string>

namespace qelu {

class MVItemView;

class CategoryViewCell : public kit::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "CategoryViewCell";
    static constexpr int kTileCount = 4;
    static constexpr int kFirstTileTag = 1000;

    // initWithStyle:reuseIdentifier:
    explicit CategoryViewCell(kit::ui::CellStyle style = kit::ui::CellStyle::Default,
                              std::string reuseIdentifier = kReuseIdentifier);
    [[nodiscard]] std::string className() const override { return "CategoryViewCell"; }

    // The tile in place i (0 to 3).
    [[nodiscard]] const std::shared_ptr<MVItemView>& tile(int i) const { return tiles_[std::size_t(i)]; }

private:
    std::array<std::shared_ptr<MVItemView>, kTileCount> tiles_;
};

} // namespace qelu
