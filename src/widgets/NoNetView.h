#pragma once
// The placeholder a page shows while it has no network: a picture, an optional page title,
// a refresh button and a button that opens the offline cache. The host places it and removes
// it when the network is back.

#include "kit/ui/View.h"

#include <memory>
#include <string>

namespace kit::ui {
class Button;
class ImageView;
} // namespace kit::ui

namespace qelu {

class NoNetViewDelegate {
public:
    virtual ~NoNetViewDelegate() = default;
    virtual void clickDownload() = 0;
    virtual void clickRefresh() = 0;
};

class NoNetView : public kit::ui::View {
public:
    explicit NoNetView(const kit::ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "NoNetView"; }

    // A placeholder from the interface "NoNetView" (the owner is the host; nothing is wired to it).
    [[nodiscard]] static std::shared_ptr<NoNetView>
    fromInterface(const std::shared_ptr<kit::ui::Responder>& owner = nullptr);

    // Wires the two buttons to clickDownloadBtn / clickRefreshBtn (once, however often called).
    void initUI();
    void clickDownloadBtn();
    void clickRefreshBtn();

    [[nodiscard]] std::shared_ptr<NoNetViewDelegate> noNetViewDelegate() const { return delegate_.lock(); }
    void setNoNetViewDelegate(std::weak_ptr<NoNetViewDelegate> delegate) { delegate_ = std::move(delegate); }

    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& refreshBtn() const { return refreshBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& downloadBtn() const { return downloadBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& titleIV() const { return titleIV_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& contentIV() const { return contentIV_; }

private:
    friend struct NoNetViewOutlets;
    std::shared_ptr<kit::ui::Button> refreshBtn_;
    std::shared_ptr<kit::ui::Button> downloadBtn_;
    std::shared_ptr<kit::ui::ImageView> titleIV_;
    std::shared_ptr<kit::ui::ImageView> contentIV_;
    std::weak_ptr<NoNetViewDelegate> delegate_;
};

} // namespace qelu
