#pragma once
// The pop-up list of one filter of the category page, made from the interface
// "CategoryChooserView": its rows are {"id", "content"} entries, the first one "all". It
// hangs under its filter button over a full-screen catcher; a tap or an upward swipe on the
// catcher closes it, choosing a row tells the page and closes it. An arrow at the bottom
// tells that more rows lie below.

#include "kit/base/Value.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/TableView.h"

#include <memory>
#include <string>

namespace kit::ui {
class Button;
class ImageView;
class ViewController;
} // namespace kit::ui

namespace qelu {

class CategoryChooserDelegate {
public:
    virtual ~CategoryChooserDelegate() = default;
    // The chosen row's id as text ("" when it has none) and its content.
    virtual void chooseWithID(const std::string& id, const std::string& title) = 0;
    virtual void dismissChooser() = 0;
};

class CategoryChooserView : public kit::ui::View,
                            public kit::ui::TableViewDataSource,
                            public kit::ui::TableViewDelegate,
                            public kit::ui::GestureRecognizerDelegate {
public:
    static constexpr double kRowHeight = 55;
    static constexpr const char* kReuseIdentifier = "CategoryChooserView";

    explicit CategoryChooserView(const kit::ui::Rect& frame);
    ~CategoryChooserView() override;
    [[nodiscard]] std::string className() const override { return "CategoryChooserView"; }

    // A chooser from the interface "CategoryChooserView" (its owner is the page).
    [[nodiscard]] static std::shared_ptr<CategoryChooserView>
    fromInterface(const std::shared_ptr<kit::ui::Responder>& owner = nullptr);

    // The row colour and the height of the filter of that tag (1 to 4; another tag: height 0).
    void initSelfUI(int tag);
    void initUI();
    // Hangs the chooser with its top-left corner at `point` of the page's view, over a catcher
    // that covers the page.
    void showInCenter(kit::ui::Point point, const std::shared_ptr<kit::ui::ViewController>& vc);
    void dismissFromParent();
    // The arrow shows while rows remain below the last one in sight.
    void controlArrowV();

    // A row's id and content as the page gets them: a text id as it is, a number as its
    // decimal text, anything else ""; the content's text form or "".
    [[nodiscard]] static std::string idOf(const kit::Value& row);
    [[nodiscard]] static std::string contentOf(const kit::Value& row);

    // ---- Table
    int numberOfRows(kit::ui::TableView&, int) override { return int(dataArray_.size()); }
    std::shared_ptr<kit::ui::TableViewCell> cellForRow(kit::ui::TableView& table,
                                                       const kit::ui::IndexPath& path) override;
    [[nodiscard]] bool canEditRow(kit::ui::TableView&, const kit::ui::IndexPath&) override { return false; }
    std::optional<double> heightForRow(kit::ui::TableView&, const kit::ui::IndexPath&) override {
        return kRowHeight;
    }
    void didSelectRow(kit::ui::TableView& table, const kit::ui::IndexPath& path) override;
    void scrollViewDidEndDragging(kit::ui::ScrollView& scrollView, bool decelerate) override;
    void scrollViewDidEndDecelerating(kit::ui::ScrollView& scrollView) override;
    bool gestureRecognizerShouldReceiveTouch(kit::ui::GestureRecognizer& recognizer,
                                             const kit::ui::Touch& touch) override;

    // ---- Properties
    [[nodiscard]] kit::Array& dataArray() { return dataArray_; }
    [[nodiscard]] const kit::Array& dataArray() const { return dataArray_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::TableView>& tableV() const { return tableV_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& arrowIV() const { return arrowIV_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& backView() const { return backView_; }
    [[nodiscard]] bool isShowChooser() const { return isShowChooser_; }
    [[nodiscard]] double r() const { return r_; }
    [[nodiscard]] double g() const { return g_; }
    [[nodiscard]] double b() const { return b_; }
    void setCategoryChooserDelegate(std::weak_ptr<CategoryChooserDelegate> d) { delegate_ = std::move(d); }

private:
    friend struct CategoryChooserViewOutlets;
    [[nodiscard]] std::shared_ptr<CategoryChooserView> self();

    kit::Array dataArray_;
    std::shared_ptr<kit::ui::ImageView> arrowIV_;
    double r_ = 0, g_ = 0, b_ = 0;
    std::shared_ptr<kit::ui::TableView> tableV_;
    std::weak_ptr<CategoryChooserDelegate> delegate_;
    std::shared_ptr<kit::ui::Button> backView_;
    bool isShowChooser_ = false;
};

} // namespace qelu
