/*
 * Declares the form view as its own delegate for the contact field, the text area, the domain
 * table, the background tap and the server's answers. The overridden methods share a few fields:
 * arrayShow_ and frontText_ link the typing to the list, and isShowWarning_ links the text area to
 * the warning. A shared_ptr must own the view before initUI is called, since the delegates are
 * weak pointers to the view itself.
 */
#pragma once
// The feedback panel of the settings page: six categories, a text of up to 300 characters
// with its counter, a contact of up to 30 with completion of the mail domain, and the
// submit button, which signs the form and sends it to the content server's feedback path.
// The settings page loads it from the interface "SuggestView", calls initUI and places it.

#include "src/protocol/ProtocolTools.h"

#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextView.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace kit::ui {
class Button;
class ImageView;
class Label;
} // namespace kit::ui

namespace qelu {

class SuggestView : public kit::ui::View,
                    public kit::ui::TextFieldDelegate,
                    public kit::ui::TextViewDelegate,
                    public kit::ui::TableViewDataSource,
                    public kit::ui::TableViewDelegate,
                    public kit::ui::GestureRecognizerDelegate,
                    public ProtocolToolsDelegate {
public:
    // Used for both the view and its scroll view; the form's content size at rest is the same, so
    // there is nothing to scroll until editing starts.
    static inline const kit::ui::Rect kFrame{0, 0, 912, 592};
    static constexpr std::size_t kMaxText = 300;   // UTF-16 units
    static constexpr std::size_t kMaxContact = 30; // UTF-16 units
    // Borne by the text area and, while shown, by the warning under it; a removal has to name the
    // same tag as the insertion.
    static constexpr int kWarningTag = 1001;
    // Borne by the background picture, which moveDownViews leaves in place.
    static constexpr int kFixedTag = 1010;
    // The 300 is written out in the text, so a change of kMaxText has to be made here too.
    static constexpr const char* kCounterFormat = "请详细描述您的建议、问题、想法等%d/300";
    static constexpr const char* kFeedbackPath = "/api/api.app.php";
    // The mail domains offered when the build names none.
    static const std::vector<std::string>& defaultMailDomains();

    // Leaves the outlets null; fromInterface is the way to a view that initUI can work on.
    explicit SuggestView(const kit::ui::Rect& frame);
    ~SuggestView() override;
    [[nodiscard]] std::string className() const override { return "SuggestView"; }

    [[nodiscard]] static std::shared_ptr<SuggestView>
    fromInterface(const std::shared_ptr<kit::ui::Responder>& owner = nullptr);

    // Needs filled outlets and a shared_ptr owner, and leaves category 1 chosen.
    void initUI();

    // ---- Actions
    void clickSuggestBtn(const kit::ui::Button& sender);
    // With no network or nothing written it sends nothing: a toast says so and the button stays
    // enabled.
    void pushText();
    void didTapBackIV();

    // ---- Text field (the contact) and text view (the feedback)
    void textFieldDidBeginEditing(kit::ui::TextField& field) override;
    bool textFieldShouldChangeCharacters(kit::ui::TextField& field, kit::ui::TextRange range,
                                         const std::string& replacement) override;
    void textFieldDidEndEditing(kit::ui::TextField& field) override;
    bool textFieldShouldReturn(kit::ui::TextField&) override { return true; }
    // Returning false keeps the kit from making the change; the method may by then have added the
    // part that fits itself.
    bool textViewShouldChangeText(kit::ui::TextView& view, kit::ui::TextRange range,
                                  const std::string& replacement) override;
    void textViewDidBeginEditing(kit::ui::TextView& view) override;
    void textViewDidEndEditing(kit::ui::TextView& view) override;

    // ---- The e-mail list
    int numberOfRows(kit::ui::TableView&, int) override { return int(arrayShow_.size()); }
    std::shared_ptr<kit::ui::TableViewCell> cellForRow(kit::ui::TableView& table,
                                                       const kit::ui::IndexPath& ip) override;
    void didSelectRow(kit::ui::TableView& table, const kit::ui::IndexPath& ip) override;
    bool gestureRecognizerShouldReceiveTouch(kit::ui::GestureRecognizer& recognizer,
                                             const kit::ui::Touch& touch) override;

    // ---- Answers
    void protocolFinish(const kit::Dictionary& result) override;
    void protocolError(const kit::Dictionary& error) override;

    // ---- Internal steps, open for the settings page and tests
    void updateUI();
    void addEmailData();
    // "-1": every domain; else the domains that begin with the filter.
    void selectEmail(const std::string& filter);
    // Has no effect while a warning is up or when no view has the tag.
    void insertWarningView(int tag, const std::string& text);
    void removeWarningLabel(int tag);

    [[nodiscard]] bool isShowWarning() const { return isShowWarning_; }
    [[nodiscard]] const std::vector<std::string>& arrayShow() const { return arrayShow_; }
    [[nodiscard]] const std::string& frontText() const { return frontText_; }
    [[nodiscard]] const std::shared_ptr<ProtocolTools>& protocolTools() const { return protocolTools_; }

    // ---- Outlets
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& titleL() const { return titleL_; }
    // Takes the tag, 1 to 6, not the index; at() throws std::out_of_range for others, as tag 0
    // turns into a huge index.
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& suggestBtn(int tag) const {
        return suggestBtns_.at(std::size_t(tag - 1));
    }
    [[nodiscard]] const std::shared_ptr<kit::ui::TextView>& suggestTV() const { return suggestTV_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& numL() const { return numL_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::TextField>& connectTF() const { return connectTF_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::TableView>& tableV() const { return tableV_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& tableIV() const { return tableIV_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& submitBtn() const { return submitBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ScrollView>& scrollV() const { return scrollV_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& backIV() const { return backIV_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& suggestInvalidLabel() const {
        return suggestInvalidLabel_;
    }

private:
    friend struct SuggestViewOutlets;
    void setCounter(std::size_t length);
    void chooseCategory(int tag);
    void showEmailList(bool shown);
    void moveDownViews(double offset);
    void restoreContentSize();
    void resetForm();
    [[nodiscard]] std::shared_ptr<SuggestView> self();

    // Null until initUI has run; the destructor clears its delegate.
    std::shared_ptr<ProtocolTools> protocolTools_;
    std::shared_ptr<kit::ui::Label> suggestInvalidLabel_;
    bool isShowWarning_ = false;
    // The full set of domains on offer; addEmailData fills it and selectEmail only reads it.
    std::vector<std::string> array_;
    // The domains now in the table, one per row, so reloadData must follow when typing changes
    // them.
    std::vector<std::string> arrayShow_;
    // The contact up to its first "@", kept so that cellForRow and didSelectRow can join it to a
    // domain.
    std::string frontText_;

    std::shared_ptr<kit::ui::Label> titleL_;
    std::array<std::shared_ptr<kit::ui::Button>, 6> suggestBtns_;
    std::shared_ptr<kit::ui::TextView> suggestTV_;
    std::shared_ptr<kit::ui::Label> numL_;
    std::shared_ptr<kit::ui::TextField> connectTF_;
    std::shared_ptr<kit::ui::TableView> tableV_;
    std::shared_ptr<kit::ui::ImageView> tableIV_;
    std::shared_ptr<kit::ui::Button> submitBtn_;
    std::shared_ptr<kit::ui::ScrollView> scrollV_;
    std::shared_ptr<kit::ui::ImageView> backIV_;
    std::shared_ptr<kit::ui::Button> backBtn1_, backBtn2_;
    std::shared_ptr<kit::ui::TapGestureRecognizer> backTap_;
};

} // namespace qelu
