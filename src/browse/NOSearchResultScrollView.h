#pragma once
// The no-result panel's recommendations on the search page: up to eight MVs from
// "get_commend" in two rows of four list tiles. A tap on a tile goes to the page as
// gotoPlayer. Each time the panel shows it asks again, after dropping what it still waited for.

#include "src/model/Video.h"
#include "src/protocol/ProtocolTools.h"

#include "kit/ui/ScrollView.h"

#include <memory>
#include <string>
#include <vector>

namespace kit::ui {
class Button;
}

namespace qelu {

class CategoryScrollViewDelegate1;

class NOSearchResultScrollView : public kit::ui::ScrollView, public ProtocolToolsDelegate {
public:
    static constexpr const char* kProtocol = "search";
    static constexpr int kMaxItems = 8;
    static constexpr int kColumns = 4;
    static constexpr kit::ui::Size kContentSize{1006, 335};

    explicit NOSearchResultScrollView(const kit::ui::Rect& frame);
    ~NOSearchResultScrollView() override;
    [[nodiscard]] std::string className() const override { return "NOSearchResultScrollView"; }

    // Asks for the recommendations (the client made on first use).
    void getData();
    // Drops every request of the panel's client.
    void cancelRequest();
    // The tiles of dataList, replacing what the panel showed.
    void addMovieItem();
    // A tile's picture button.
    void goToPlayer(kit::ui::Button& button);

    void protocolFinish(const kit::Dictionary& answer) override;
    void protocolError(const kit::Dictionary&) override {}

    // Where tile i lies (two rows of four).
    [[nodiscard]] static kit::ui::Rect tileFrame(int i);

    [[nodiscard]] const std::shared_ptr<ProtocolTools>& protocolTools() const { return protocolTools_; }
    [[nodiscard]] const std::vector<VideoPtr>& dataList() const { return dataList_; }
    [[nodiscard]] std::shared_ptr<CategoryScrollViewDelegate1> categoryDelegate() const {
        return categoryDelegate_.lock();
    }
    void setCategoryDelegate(std::weak_ptr<CategoryScrollViewDelegate1> d) { categoryDelegate_ = std::move(d); }

private:
    std::shared_ptr<ProtocolTools> protocolTools_;
    std::vector<VideoPtr> dataList_;
    std::weak_ptr<CategoryScrollViewDelegate1> categoryDelegate_;
};

} // namespace qelu
