/*
 * Gives a control a look that depends on its state: maps hold titles, title colours, pictures and
 * background pictures by state mask, and the current getters look a value up with the mask that
 * Control::state() builds from the highlighted, disabled and selected flags. Touches are handled
 * by the base class, which flips the highlight and then calls stateDidChange, overridden here so
 * the button hears of the change. The parts that show the result are held by shared pointer, with
 * insets and alignments kept beside them as plain values.
 */
#pragma once
// A custom-type button: per-state picture, background picture, title and title colour, laid
// out from its own parts (background, image, title label), which stay out of the view dump.

#include "kit/ui/Control.h"
#include "kit/ui/Font.h"
#include "kit/ui/Image.h"

#include <map>
#include <memory>
#include <string>

namespace kit::ui {

// Forward declarations are enough while this header only holds these types through shared_ptr or
// returns references; callers that use the returned parts need the full types.
class ImageView;
class Label;

enum class ButtonType { Custom = 0, RoundedRect = 1 };
enum class ContentHorizontalAlignment { Center = 0, Left = 1, Right = 2, Fill = 3 };
enum class ContentVerticalAlignment { Center = 0, Top = 1, Bottom = 2, Fill = 3 };

class Button : public Control {
public:
    Button();
    explicit Button(const Rect& frame);
    // Touches need a button owned by a shared_ptr, as returned here, since Control's handlers call
    // shared_from_this().
    static std::shared_ptr<Button> buttonWithType(ButtonType type = ButtonType::Custom);
    [[nodiscard]] std::string className() const override { return "Button"; }
    [[nodiscard]] ButtonType buttonType() const { return type_; }

    void setTitle(std::string title, unsigned state = ControlStateNormal);
    [[nodiscard]] std::string titleForState(unsigned state) const;
    // The mask can combine flags: a button both highlighted and selected asks for 1 | 4 = 5, not
    // for either state alone.
    [[nodiscard]] std::string currentTitle() const { return titleForState(this->state()); }
    void setTitleColor(const Color& color, unsigned state = ControlStateNormal);
    [[nodiscard]] Color titleColorForState(unsigned state) const;
    [[nodiscard]] Color currentTitleColor() const { return titleColorForState(this->state()); }
    void setImage(std::shared_ptr<const Image> image, unsigned state = ControlStateNormal);
    [[nodiscard]] std::shared_ptr<const Image> imageForState(unsigned state) const;
    [[nodiscard]] std::shared_ptr<const Image> currentImage() const { return imageForState(this->state()); }
    void setBackgroundImage(std::shared_ptr<const Image> image, unsigned state = ControlStateNormal);
    [[nodiscard]] std::shared_ptr<const Image> backgroundImageForState(unsigned state) const;
    [[nodiscard]] std::shared_ptr<const Image> currentBackgroundImage() const {
        return backgroundImageForState(this->state());
    }

    // The parts. Setting the title label's font is how the title font changes.
    [[nodiscard]] Label& titleLabel() const { return *titleLabel_; }
    [[nodiscard]] ImageView& imageView() const { return *imageView_; }
    void setTitleFont(const Font& font);

    [[nodiscard]] const EdgeInsets& contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(const EdgeInsets& e);
    [[nodiscard]] const EdgeInsets& titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(const EdgeInsets& e);
    [[nodiscard]] const EdgeInsets& imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(const EdgeInsets& e);
    [[nodiscard]] ContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a);
    [[nodiscard]] ContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(ContentVerticalAlignment a);
    // Plain fields without setters, so assigning one does not by itself mark the button for
    // redrawing.
    bool adjustsImageWhenHighlighted = true;
    bool adjustsImageWhenDisabled = true;
    bool showsTouchWhenHighlighted = false;

    void layoutSubviews() override;
    [[nodiscard]] Size sizeThatFits(Size size) const override;
    void dumpAttributes(std::string& out) const override;

protected:
    // Control calls this only after a flag has really changed and the control is marked dirty, so
    // state() already returns the new mask here.
    void stateDidChange() override;
    void boundsSizeDidChange(Size oldSize) override;

private:
    void setUp();
    void updateContent();
    // The map is passed in so one body can serve strings, colours and pictures; the caller
    // supplies the fallback.
    template <class T>
    static T lookup(const std::map<unsigned, T>& m, unsigned state, T fallback);

    ButtonType type_ = ButtonType::Custom;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, std::shared_ptr<const Image>> images_;
    std::map<unsigned, std::shared_ptr<const Image>> backgrounds_;
    std::shared_ptr<ImageView> backgroundView_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<Label> titleLabel_;
    EdgeInsets contentInsets_, titleInsets_, imageInsets_;
    ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment vAlign_ = ContentVerticalAlignment::Center;
};

} // namespace kit::ui
