/*
 * Builds a demo window of three bands: a header with a text field, a scrolling grid of coloured
 * tiles, and a footer with a button, two labels and a picture. makeDemoScreen() creates the screen
 * and runs build(), which wires the controls back to it. From then on Return in the field fills
 * the echo label and a tap on the button updates the count label. The screen must stay alive for
 * those reactions to work, since the controls are given weak references to it.
 */
#include "kit/render/demo/DemoScreen.h"

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Layer.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Window.h"

#include <string>

namespace kit::render::demo {

using namespace kit::ui;

namespace {

// The layout, in window points.
const Rect kHeader{0, 0, 1024, 64};
// The title and field are placed in the header's coordinates, which equal the window's because the
// header starts at the origin.
const Rect kTitle{24, 0, 560, 64};
const Rect kField{640, 14, 360, 36};
// The bands meet without gaps: header 0 to 64, grid 64 to 584, footer 584 to 768. Changing one
// height means moving the bands below it.
const Rect kGrid{0, 64, 1024, 520};
const Rect kFooter{0, 584, 1024, 184};
const Rect kButton{24, 48, 200, 56};   // in the footer
const Rect kCount{248, 48, 360, 56};   // in the footer
const Rect kEcho{248, 104, 360, 40};   // in the footer
const Rect kPicture{760, 6, 234, 172}; // in the footer
constexpr int kColumns = 4;
constexpr int kRows = 6;
// kCaption is the height of the strip kept free under each tile for its caption.
constexpr double kTileWidth = 232, kTileHeight = 150, kGap = 16, kCaption = 30;

// Colours repeat after eight tiles, so tile 9 looks like tile 1. The index must not be negative.
Color tileColour(int i) {
    static const Color colours[] = {Color::rgb255(231, 76, 60),  Color::rgb255(52, 152, 219),
                                    Color::rgb255(46, 204, 113), Color::rgb255(155, 89, 182),
                                    Color::rgb255(241, 196, 15), Color::rgb255(26, 188, 156),
                                    Color::rgb255(230, 126, 34), Color::rgb255(52, 73, 94)};
    return colours[i % 8];
}

} // namespace

// Must be owned by a shared_ptr before build() runs, because weak_from_this() is empty until then.
// The two labels are kept as members so that the handlers can change them later.
class DemoScreen : public TextFieldDelegate, public std::enable_shared_from_this<DemoScreen> {
public:
    void build();
    // Runs when Return is pressed in the header's field. Resigning first responder ends the
    // editing, so further typing needs a new tap on the field.
    bool textFieldShouldReturn(TextField& field) override {
        echo_->setText(field.text().empty() ? "Nothing typed" : "You typed: " + field.text());
        field.resignFirstResponder();
        return true;
    }

    std::shared_ptr<Window> window;

private:
    std::shared_ptr<Label> count_;
    std::shared_ptr<Label> echo_;
    int taps_ = 0;
};

void DemoScreen::build() {
    window = std::make_shared<Window>();
    window->setBackgroundColor(Color::rgb255(236, 239, 243));

    auto header = std::make_shared<View>(kHeader);
    header->setBackgroundColor(Color::rgb255(34, 40, 49));
    auto title = std::make_shared<Label>(kTitle);
    title->setText("QeluLyrio · 界面演示");
    title->setFont(Font::named("STHeitiJ-Medium", 24));
    title->setTextColor(Color::whiteColor());
    title->setBackgroundColor(Color::clear());
    header->addSubview(title);
    auto field = std::make_shared<TextField>(kField);
    field->borderStyle = TextBorderStyle::RoundedRect;
    field->setPlaceholder("Type something, then Return");
    field->setFont(Font::systemFont(17));
    field->setBackgroundColor(Color::clear());
    // A weak reference avoids a cycle: the screen owns the window, which holds the field through
    // the header.
    field->setDelegate(weak_from_this());
    header->addSubview(field);
    window->addSubview(header);

    auto grid = std::make_shared<ScrollView>(kGrid);
    grid->setBackgroundColor(Color::rgb255(236, 239, 243));
    grid->setClipsToBounds(true);
    for (int i = 0; i < kColumns * kRows; ++i) {
        // Columns are 256 points apart (232 + 16 + 8), which puts tiles at x 16, 272, 528 and 784;
        // the last one ends at 1016, inside the 1024 wide grid.
        const double x = kGap + (i % kColumns) * (kTileWidth + kGap + 8);
        // Rows are 196 points apart (150 + 30 + 16). Index 5 is column 1 of row 1, so it sits at x
        // 272, y 212.
        const double y = kGap + (i / kColumns) * (kTileHeight + kCaption + kGap);
        auto tile = std::make_shared<View>(Rect(x, y, kTileWidth, kTileHeight));
        tile->setBackgroundColor(tileColour(i));
        tile->layer().setCornerRadius(8);
        tile->setClipsToBounds(true);
        tile->setTag(100 + i);
        auto number = std::make_shared<Label>(Rect(0, 0, kTileWidth, kTileHeight));
        number->setText(std::to_string(i + 1));
        number->setFont(Font::boldSystemFont(48));
        number->setTextColor(Color::white(1, 0.85));
        number->setTextAlignment(TextAlignment::Center);
        number->setBackgroundColor(Color::clear());
        tile->addSubview(number);
        grid->addSubview(tile);
        // Starts 4 points below the tile and is 24 high, leaving 2 points of the 30 point strip
        // free. It is added to the grid rather than the tile, which clips to its own bounds.
        auto caption = std::make_shared<Label>(Rect(x, y + kTileHeight + 4, kTileWidth, kCaption - 6));
        caption->setText("第 " + std::to_string(i + 1) + " 首 · Tile " + std::to_string(i + 1));
        caption->setFont(Font::named("STHeitiJ-Medium", 15));
        caption->setTextColor(Color::rgb255(60, 60, 60));
        caption->setBackgroundColor(Color::clear());
        grid->addSubview(caption);
    }
    // The height is 16 + 6 * 196 = 1192 against 520 visible points, so there are 672 points to
    // scroll.
    grid->setContentSize({kGrid.width(), kGap + kRows * (kTileHeight + kCaption + kGap)});
    window->addSubview(grid);

    auto footer = std::make_shared<View>(kFooter);
    footer->setBackgroundColor(Color::whiteColor());
    auto button = std::make_shared<Button>(kButton);
    button->setTitle("Tap me");
    button->setTitleColor(Color::whiteColor());
    button->setTitleFont(Font::boldSystemFont(20));
    button->setBackgroundImage(Image::withColor(Color::rgb255(41, 128, 185)));
    // This second image is for the highlighted state; the one above serves the normal state.
    button->setBackgroundImage(Image::withColor(Color::rgb255(21, 67, 96)), ControlStateHighlighted);
    button->layer().setCornerRadius(10);
    button->setClipsToBounds(true);
    std::weak_ptr<DemoScreen> weak = weak_from_this();
    button->addTarget(
        weak, "countTap",
        [this](Control&, const Touch*) {
            ++taps_;
            count_->setText("Tapped " + std::to_string(taps_) + (taps_ == 1 ? " time" : " times"));
        },
        ControlEventTouchUpInside);
    footer->addSubview(button);
    count_ = std::make_shared<Label>(kCount);
    count_->setText("Not tapped yet");
    count_->setFont(Font::systemFont(22));
    count_->setBackgroundColor(Color::clear());
    footer->addSubview(count_);
    echo_ = std::make_shared<Label>(kEcho);
    echo_->setText("");
    echo_->setFont(Font::systemFont(17));
    echo_->setTextColor(Color::rgb255(90, 90, 90));
    echo_->setBackgroundColor(Color::clear());
    footer->addSubview(echo_);
    auto picture = std::make_shared<ImageView>(kPicture);
    picture->setImage(Image::named("no-network"));
    picture->setContentMode(ContentMode::ScaleAspectFit);
    picture->setBackgroundColor(Color::clear());
    footer->addSubview(picture);
    window->addSubview(footer);

    // Comes last so that the window is complete when it becomes key and visible.
    window->makeKeyAndVisible();
}

// Building is a separate step from construction because the delegate and button target need
// weak_from_this(), which does not work inside a constructor.
std::shared_ptr<DemoScreen> makeDemoScreen() {
    auto screen = std::make_shared<DemoScreen>();
    screen->build();
    return screen;
}

// The header only declares DemoScreen, so this is how other code reaches the window.
std::shared_ptr<Window> windowOf(const DemoScreen& screen) {
    return screen.window;
}

} // namespace kit::render::demo
