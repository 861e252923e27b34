/*
 * Builds the mood popup once with ten hidden buttons, then fits it to the stored mood list each
 * time it joins a superview. The layout sets the height, creates and places buttons beyond the
 * tenth, and titles and shows as many as there are moods. A button's tag is its place in the list
 * plus one, and that tag is all a press hands on: the list is read again at that moment to find
 * the id. Buttons and list must therefore keep the same order.
 */
#include "src/player/MoodSelectView.h"

#include "src/player/MoodManager.h"
#include "src/player/PlayListManager.h"
#include "src/protocol/StorageTools.h"

#include "kit/base/Log.h"
#include "kit/base/Text.h"
#include "kit/ui/Button.h"
#include "kit/ui/Font.h"
#include "kit/ui/Image.h"
#include "kit/ui/Layer.h"

#include <algorithm>

namespace qelu {

using namespace kit::ui;

namespace {

constexpr double kTitleSize = 15;
const Color kTitleColor(232 / 255.0, 227 / 255.0, 211 / 255.0, 1);

// The interface's buttons: two rows of three wide tags, then a row of four narrow ones.
struct Slot {
    double x, y, width;
    const char* picture;
};
// The rows start at 6, 58 and 110, and with buttons 44 high they end at 50, 102 and 154, inside
// the popup heights of 60, 120 and 180 for one, two and three rows.
constexpr Slot kSlots[MoodSelectView::kInterfaceButtons] = {
    {8, 6, 81, "movie_tag2"},     {98, 6, 81, "movie_tag2"},   {188, 6, 81, "movie_tag2"},
    {8, 58, 81, "movie_tag2"},    {98, 58, 81, "movie_tag2"},  {188, 58, 81, "movie_tag2"},
    {8, 110, 65, "movie_tag1"},   {74, 110, 65, "movie_tag1"}, {140, 110, 65, "movie_tag1"},
    {206, 110, 65, "movie_tag1"},
};

std::shared_ptr<Button> moodButton() {
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setTitleColor(kTitleColor, ControlStateNormal);
    button->setTitleFont(Font::systemFont(kTitleSize));
    return button;
}

// A tag without a usable name gives an empty string, which still takes a button, so the later tags
// keep their numbers.
std::string nameOf(const kit::Value& tag) {
    const kit::Value* name = tag.find("name");
    return name ? name->stringWithObject().value_or("") : "";
}

// A missing value or one that is no array counts as an empty list: the popup then takes its
// one-row height and hides every button.
kit::Array moodTags() {
    auto tags = StorageTools::valueForKey(MoodSelectView::kMoodTagsKey);
    return tags && tags->isArray() ? *tags->array() : kit::Array{};
}

} // namespace

// This alone leaves the popup without background or buttons; make() adds both, and the layout
// relies on the first ten buttons when there are more than ten moods.
MoodSelectView::MoodSelectView(const Rect& frame) : View(frame) {}

MoodSelectView::~MoodSelectView() = default;

std::shared_ptr<MoodSelectView> MoodSelectView::make() {
    auto popup = std::make_shared<MoodSelectView>(Rect(0, 0, kWidth, kHeight));
    popup->bgView_ = std::make_shared<View>(Rect(0, 0, kWidth, kHeight));
    // Opaque: the popup stands over the time label and the progress bar, which must not read
    // through it.
    popup->bgView_->setBackgroundColor(Color(0.08, 0.07, 0.06, 1));
    popup->bgView_->layer().setCornerRadius(6);
    // Added before the buttons, so that it lies behind them.
    popup->addSubview(popup->bgView_);
    for (int i = 0; i < kInterfaceButtons; ++i) {
        const Slot& slot = kSlots[i];
        auto button = moodButton();
        button->setFrame({slot.x, slot.y, slot.width, kButtonHeight});
        button->setBackgroundImage(Image::named(slot.picture), ControlStateNormal);
        button->setTag(i + 1);
        button->setHidden(true);
        popup->addSubview(button);
    }
    // The buttons by their tags, as the interface file hands them over.
    for (int tag = 1; tag <= kInterfaceButtons; ++tag)
        if (auto button = std::dynamic_pointer_cast<Button>(popup->viewWithTag(tag)))
            popup->buttons_.push_back(button);
    return popup;
}

void MoodSelectView::didMoveToSuperview() {
    // This also runs when the popup is taken off its superview, where there is nothing to lay out.
    if (!superviewPtr()) return;
    layout(moodTags());
}

void MoodSelectView::setHeightKeepingBottom(double height) {
    const Rect f = frame();
    // The top edge moves up by what the height gains: a popup at y 500 and 180 high that grows to
    // 230 moves to y 450, and its bottom stays at 680.
    setFrame({f.x(), f.maxY() - height, f.width(), height});
    if (bgView_) bgView_->setFrame({0, 0, f.width(), height});
}

void MoodSelectView::addNewLine() {
    setHeightKeepingBottom(frame().height() + kLineHeight);
}

void MoodSelectView::setMoodButton(Button& button, const std::string& name) {
    // Counted in UTF-16 units, so a character outside the basic plane, such as most emoji, counts
    // as two. Five units or more keep the widest size set below.
    const std::size_t length = kit::text::utf16Length(name);
    double width = 106;
    const char* picture = "movie_tag4";
    if (length <= 2) {
        width = 65;
        picture = "movie_tag1";
    } else if (length == 3) {
        width = 81;
        picture = "movie_tag2";
    } else if (length == 4) {
        width = 92;
        picture = "movie_tag3";
    }
    // Only the size matters here: the layout reads the width back and then gives the button its
    // real origin.
    button.setFrame({0, 0, width, kButtonHeight});
    button.setBackgroundImage(Image::named(picture), ControlStateNormal);
}

void MoodSelectView::layout(const kit::Array& tags) {
    const std::size_t n = tags.size();
    // Up to three moods one row, up to six two; more keep the interface's three rows, and
    // more than ten add rows for their own buttons below.
    setHeightKeepingBottom(n <= 3 ? kOneRowHeight : n <= 6 ? kTwoRowsHeight : kHeight);
    if (n > std::size_t(kInterfaceButtons)) {
        addNewLine();
        double sum = 0;
        // Two-character names are 65 wide: the eleventh button goes to x 20 and the twelfth to 85,
        // with sum at 65 and then 130. The fifth such button would bring sum to 325, past the
        // width of 280, so it opens a new row at x 10 and sum restarts at 75.
        for (std::size_t i = kInterfaceButtons; i < n; ++i) {
            if (i >= buttons_.size()) {
                auto made = moodButton();
                made->setHidden(true);
                // The tag must be the index plus one, as moodSelected() turns it back into an
                // index.
                made->setTag(int(buttons_.size()) + 1);
                buttons_.push_back(made);
                addSubview(made);
            }
            Button& button = *buttons_[i];
            setMoodButton(button, nameOf(tags[i]));
            const double width = button.frame().width();
            double x = sum + 20;
            sum += width;
            if (sum > frame().width()) {
                addNewLine();
                x = 10;
                sum = 10 + width;
            }
            // Measured from the present bottom: the first added row makes the popup 230 high and
            // puts its buttons at y 160, below the third row's end at 154. A further row makes it
            // 280 and gives y 210, while the earlier buttons keep their y.
            button.setFrame({x, frame().height() - kMadeButtonBottom, width, kButtonHeight});
        }
    }
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        Button& button = *buttons_[i];
        button.setHidden(i >= n);
        if (i < n) button.setTitle(nameOf(tags[i]), ControlStateNormal);
    }
    addTarget();
}

void MoodSelectView::addTarget() {
    // The popup owns its buttons, so a strong pointer in their handlers would be a cycle that
    // keeps it alive.
    std::weak_ptr<MoodSelectView> weak = std::static_pointer_cast<MoodSelectView>(shared_from_this());
    for (const auto& button : buttons_) {
        button->addTarget(
            weak, "moodSelected:",
            [weak](kit::ui::Control& sender, const Touch*) {
                if (auto self = weak.lock()) self->moodSelected(sender.tag());
            },
            ControlEventTouchUpInside);
    }
}

void MoodSelectView::moodSelected(int tag) {
    const kit::Array tags = moodTags();
    // The vocabulary may have shrunk since the popup opened: a button past its end does nothing.
    if (tag < 1 || std::size_t(tag) > tags.size()) return;
    const kit::Value* id = tags[std::size_t(tag - 1)].find("id");
    auto video = PlayListManager::sharedInstance()->playingVideo();
    if (id && video && video->flvid)
        MoodManager::sharedInstance()->uploadMood(*id, *video->flvid);
    else
        kit::logWarning("MoodSelectView", "a mood without an id or a playing MV is not sent");
    auto keep = shared_from_this(); // the delegate may take the popup away
    if (auto d = delegate()) d->moodSelected();
    // The choice is reported once; whoever shows this popup again must set the delegate again.
    delegate_.reset();
    removeFromSuperview();
}

} // namespace qelu
