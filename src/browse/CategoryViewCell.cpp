/*
 * Builds one row of the grid: the constructor makes four tiles once, tags them and keeps each in
 * both the content view and tiles_, so that tile(i) and a lookup by tag find the same object.
 */
#include "src/browse/CategoryViewCell.h"

#include "src/browse/MVItemView.h"

namespace qelu {

using namespace kit::ui;

namespace {
constexpr double kTileX = 4, kTileStep = 252, kTileWidth = 244, kTileHeight = 151;
constexpr int kListTileType = 4;
} // namespace

CategoryViewCell::CategoryViewCell(CellStyle style, std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {
    setTag(-1);
    setBackgroundColor(Color::clear());
    contentView()->setBackgroundColor(Color::clear());
    for (int i = 0; i < kTileCount; ++i) {
        // A step of 252 leaves 8 points between tiles 244 wide; the fourth runs from 760 to 1004.
        auto tile = std::make_shared<MVItemView>(Rect(kTileX + kTileStep * i, 0, kTileWidth, kTileHeight),
                                                 kListTileType);
        tile->setTag(kFirstTileTag + i);
        contentView()->addSubview(tile);
        tiles_[std::size_t(i)] = std::move(tile);
    }
}

} // namespace qelu
