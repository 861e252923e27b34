/*
 * Builds the content of the search toolbar in code and registers the builder under the name
 * "SearchItemView", so that SearchView::init gets it through the interface loader. The builder
 * creates the pieces in the browsing layout, stacks them from back to front and then ties the
 * buttons and the keyword field to the toolbar passed as owner. After that the view is passive:
 * SearchView moves, hides and tags the pieces through the accessors, and taps go straight to
 * SearchView's methods.
 */
#include "src/browse/SearchItemView.h"

#include "src/browse/SearchView.h"

#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextField.h"

namespace qelu {

using namespace kit::ui;

namespace {

// The bar is 67 points high; its top 20 lie where the status bar was, so the controls sit
// in the 47 points below. The keyword box ends at y 59, where the suggestion list hangs from.
// The x of the keyword box, the field and the search button are the browsing layout's; the
// toolbar moves them for the search page.
const Rect kTotalBackgroundFrame{0, 0, 1024, 67};
// The box runs from x 621 to 976 and carries the input background (625 to 898) and the search
// button (904 to 972), so these frames have to move together.
const Rect kBackgroudFrame{621, 23, 355, 36};
const Rect kTextFiledBgFrame{625, 26, 273, 30};
// The field starts 13 points inside its background and ends 2 points before it (896 against 898),
// which keeps the text off the picture's left edge.
const Rect kTextFieldFrame{638, 26, 258, 30};
const Rect kSearchButtonFrame{904, 26, 68, 30};
const Rect kPlayButtonFrame{419, 23, 96, 36};
const Rect kFreshButtonFrame{519, 23, 96, 36};
// Spinner and label take the place of the refresh button during a refresh: the label ends at x 615
// like the button (519 + 96), and the spinner's middle, y 41, is the button's middle too.
const Rect kIndicatorFrame{525, 31, 20, 20};
const Rect kFreshLabelFrame{549, 23, 66, 36};
const Rect kBackButtonFrame{12, 19, 64, 44};
// The title reaches from x 92 to 492 and so crosses the play button, which starts at 419;
// SearchView::freshUI shows one or the other, depending on the layout.
const Rect kTitleFrame{92, 23, 400, 36};
constexpr const char* kFreshLabelText = "正在刷新";
constexpr const char* kTitleText = "搜索结果";

// The base name yields both pictures: "btn_back" loads "btn_back_normal" and "btn_back_pressed",
// so both have to exist under that pattern.
std::shared_ptr<Button> pictureButton(const Rect& frame, const std::string& base) {
    auto b = Button::buttonWithType(ButtonType::Custom);
    b->setFrame(frame);
    b->setBackgroundImage(Image::named(base + "_normal"), ControlStateNormal);
    b->setBackgroundImage(Image::named(base + "_pressed"), ControlStateHighlighted);
    return b;
}

std::shared_ptr<ImageView> picture(const Rect& frame, const char* name) {
    auto v = std::make_shared<ImageView>(frame);
    v->setImage(Image::named(name));
    return v;
}

// The toolbar's button actions, while the toolbar lives.
void wire(Button& button, const std::shared_ptr<SearchView>& owner, const char* name, void (SearchView::*action)()) {
    // The toolbar owns this view, the view its buttons, and a button its action. A strong pointer
    // in the action would close that ring and keep the whole toolbar alive.
    std::weak_ptr<SearchView> weak = owner;
    button.addTarget(
        weak, name,
        [weak, action](Control&, const Touch*) {
            // The locked pointer holds the toolbar until the action returns; a tap after the
            // toolbar is gone does nothing.
            if (auto v = weak.lock()) ((*v).*action)();
        },
        ControlEventTouchUpInside);
}

} // namespace

// A friend of SearchItemView, so that the builder can fill the private members while other code
// gets read access only.
struct SearchItemViewOutlets {
    static InterfaceObjects build(const std::shared_ptr<SearchView>& owner) {
        auto item = std::make_shared<SearchItemView>(SearchItemView::kFrame);
        item->setBackgroundColor(Color::clear());
        item->totalBackground_ = picture(kTotalBackgroundFrame, "search_bar_bg");
        item->backgroud_ = picture(kBackgroudFrame, "search_box_bg");
        item->textFiledBg_ = picture(kTextFiledBgFrame, "search_input_bg");

        auto field = std::make_shared<TextField>(kTextFieldFrame);
        field->setFont(Font::systemFont(16));
        field->textColor = Color::rgb255(40, 42, 48);
        field->returnKeyType = ReturnKeyType::Search;
        item->textField_ = field;

        item->searchButton_ = pictureButton(kSearchButtonFrame, "search_btn_search");
        item->playButton_ = pictureButton(kPlayButtonFrame, "search_btn_play");
        item->freshButton_ = pictureButton(kFreshButtonFrame, "search_btn_refresh");
        item->backButton_ = pictureButton(kBackButtonFrame, "btn_back");
        // Back button and title start hidden because the view begins in the browsing layout;
        // freshUI shows them for the search page.
        item->backButton_->setHidden(true);

        auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::White);
        spinner->setFrame(kIndicatorFrame);
        // Shown by SearchView::freshNetwork together with the label below, and hidden again by
        // freshUI.
        spinner->setHidden(true);
        item->indicatorView_ = spinner;

        auto freshLabel = std::make_shared<Label>(kFreshLabelFrame);
        freshLabel->setText(kFreshLabelText);
        freshLabel->setFont(Font::systemFont(14));
        freshLabel->setTextColor(Color::rgb255(232, 227, 211));
        freshLabel->setBackgroundColor(Color::clear());
        freshLabel->setHidden(true);
        item->freshLabel_ = freshLabel;

        // The member is called titleImageView_, but it holds a text label.
        auto title = std::make_shared<Label>(kTitleFrame);
        title->setText(kTitleText);
        title->setFont(Font::boldSystemFont(22));
        title->setTextColor(Color::rgb255(232, 69, 92));
        title->setBackgroundColor(Color::clear());
        title->setHidden(true);
        item->titleImageView_ = title;

        // The order is the stacking order, back to front. The three backgrounds must stay first,
        // or they would cover the controls.
        const std::initializer_list<std::shared_ptr<View>> inOrder{
            item->totalBackground_, item->backgroud_,   item->textFiledBg_, field,
            item->searchButton_,    item->playButton_,  item->freshButton_, spinner,
            freshLabel,             item->backButton_,  title};
        for (const auto& v : inOrder)
            item->addSubview(v);

        // Without an owner the view is still complete, but its buttons do nothing and the field
        // has no delegate.
        if (owner) {
            field->setDelegate(std::static_pointer_cast<TextFieldDelegate>(owner));
            wire(*item->searchButton_, owner, "searchNow", &SearchView::searchNow);
            wire(*item->playButton_, owner, "playButtonPressed", &SearchView::playButtonPressed);
            wire(*item->freshButton_, owner, "freshNetwork", &SearchView::freshNetwork);
            wire(*item->backButton_, owner, "goToback", &SearchView::goToback);
        }
        return {{item}};
    }
};

namespace {
// Registered while the program's static objects are constructed. An owner that is not a SearchView
// turns into null in the cast, and the builder then leaves the view unwired.
const InterfaceRegistration kRegistration("SearchItemView", [](const std::shared_ptr<Responder>& owner) {
    return SearchItemViewOutlets::build(std::dynamic_pointer_cast<SearchView>(owner));
});
} // namespace

SearchItemView::SearchItemView(const Rect& frame) : View(frame) {}

SearchItemView::~SearchItemView() = default;

} // namespace qelu
