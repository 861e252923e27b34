#pragma once
// The full-screen player's mood popup: one button per mood of the server's vocabulary (the
// user defaults' "mood_tags", a list of {"id", "name"}). The interface gives ten buttons in
// three rows; each time the popup is added to a view it fits its height to the vocabulary,
// keeping its bottom edge, and a vocabulary of more than ten moods gets buttons of its own
// below, sized by the length of their names. A choice sends the mood for the playing MV,
// tells the delegate, and takes the popup away.
//
// Every opening titles the buttons from the vocabulary as it is then, so a button always
// shows the mood it sends; a vocabulary that grew gets only the buttons it lacks, and one
// that shrank hides the buttons past its end.

#include "kit/base/Value.h"
#include "kit/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace kit::ui {
class Button;
}

namespace qelu {

class MoodSelectViewDelegate {
public:
    virtual ~MoodSelectViewDelegate() = default;
    // A mood was chosen (the popup is on its way out).
    virtual void moodSelected() {}
};

class MoodSelectView : public kit::ui::View {
public:
    static constexpr const char* kMoodTagsKey = "mood_tags";
    // The interface's popup: three rows of buttons.
    static constexpr double kWidth = 280;
    static constexpr double kHeight = 180;
    static constexpr double kOneRowHeight = 60;
    static constexpr double kTwoRowsHeight = 120;
    static constexpr double kLineHeight = 50; // what each further row adds
    static constexpr double kButtonHeight = 44;
    static constexpr double kMadeButtonBottom = 70; // a made button's top above the popup's bottom
    static constexpr int kInterfaceButtons = 10;

    explicit MoodSelectView(const kit::ui::Rect& frame);
    ~MoodSelectView() override;
    [[nodiscard]] std::string className() const override { return "MoodSelectView"; }

    // The popup as the player's interface has it: background, ten hidden buttons (tags 1 to 10).
    [[nodiscard]] static std::shared_ptr<MoodSelectView> make();

    void didMoveToSuperview() override;
    // Sizes and pictures a made button by the length of its mood's name.
    static void setMoodButton(kit::ui::Button& button, const std::string& name);
    // One more row: 50 higher, the bottom edge staying.
    void addNewLine();
    // Every mood button reports its choice.
    void addTarget();
    // The choice of the button with this tag (1-based).
    void moodSelected(int tag);

    [[nodiscard]] const std::vector<std::shared_ptr<kit::ui::Button>>& buttons() const { return buttons_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& bgView() const { return bgView_; }
    [[nodiscard]] std::shared_ptr<MoodSelectViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<MoodSelectViewDelegate> delegate) { delegate_ = std::move(delegate); }

private:
    // Fits the popup to `count` moods and titles the buttons from `tags`.
    void layout(const kit::Array& tags);
    void setHeightKeepingBottom(double height);

    std::vector<std::shared_ptr<kit::ui::Button>> buttons_;
    std::shared_ptr<kit::ui::View> bgView_;
    std::weak_ptr<MoodSelectViewDelegate> delegate_;
};

} // namespace qelu
