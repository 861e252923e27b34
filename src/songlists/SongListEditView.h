#pragma once
// The dialog in which a user names a new song list or renames one. It checks the name as it
// is typed and on confirmation (1 to 10 UTF-16 units, no emoji, not another loaded list's
// name) and hands the accepted name to its opener, which sends the request. It lies over a
// dimmed tap-to-dismiss overlay and rises above the keyboard.

#include "kit/base/Value.h"
#include "kit/ui/TextField.h"
#include "kit/ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace kit {
struct Notification;
}

namespace kit::ui {
class Button;
class Label;
class Responder;
struct InterfaceObjects;
} // namespace kit::ui

namespace qelu {

class SongList;

class SongListEditView : public kit::ui::View, public kit::ui::TextFieldDelegate {
public:
    static constexpr kit::ui::Size kSize{424, 306};
    static inline const kit::ui::Point kOrigin{300, 231};
    static constexpr std::size_t kMaxNameLength = 10; // UTF-16 units
    static constexpr double kScreenHeight = 768;
    static constexpr double kMaxKeyboardHeight = 406;
    static constexpr double kMoveSeconds = 0.3;
    static constexpr const char* kCreateTitle = "创建歌单";
    static constexpr const char* kRenameTitle = "更改名称";
    static constexpr const char* kFormatError = "您输入的歌单名称格式有误！";
    static constexpr const char* kTakenError = "歌单已存在!";
    static constexpr const char* kDefaultNameFormat = "新建歌单%d";
    static constexpr const char* kNameKey = "songListName";
    static constexpr const char* kCreateEvent = "songlistCreate";
    static constexpr const char* kRenameEvent = "songlistChangeName";

    using CancelBlock = std::function<void()>;
    using OkBlock = std::function<void(const kit::Dictionary&)>;

    explicit SongListEditView(const kit::ui::Rect& frame);
    ~SongListEditView() override;
    [[nodiscard]] std::string className() const override { return "SongListEditView"; }

    // songlistEditView: a new dialog from its interface, on every call.
    [[nodiscard]] static std::shared_ptr<SongListEditView> songlistEditView();
    [[nodiscard]] static kit::ui::InterfaceObjects
    interface(const std::shared_ptr<kit::ui::Responder>& owner);

    // The list to rename; none creates.
    void setSonglist(std::shared_ptr<SongList> songlist) { songlist_ = std::move(songlist); }
    // 0 create, any other value rename. Unset, the dialog keeps its interface's (create) look.
    void setStyle(int style);
    // Replaces both callbacks. The cancel callback runs whenever the dialog closes through
    // its own buttons; a tap on the overlay closes it without a word.
    void setCancelBlock(CancelBlock cancel, OkBlock ok);

    void show();
    void confirm();
    void cancel();
    void dismiss();

    void textDidChange();
    void textFieldDidBeginEditing(kit::ui::TextField& field) override;
    void keyboardChange(const kit::Notification& n);
    // No other loaded list bears the name (the list being renamed keeps its own).
    [[nodiscard]] bool isSongListNameAvailable(const std::string& name) const;

    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& titleLabel() const { return titleLabel_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::TextField>& textField() const { return textField_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& errorLabel() const { return errorLabel_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& confirmButton() const { return confirmButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& cancelButton() const { return cancelButton_; }
    [[nodiscard]] const std::shared_ptr<SongList>& songlist() const { return songlist_; }

private:
    void showError(const char* text);

    std::shared_ptr<kit::ui::Label> titleLabel_;
    std::shared_ptr<kit::ui::TextField> textField_;
    std::shared_ptr<kit::ui::Label> errorLabel_;
    std::shared_ptr<kit::ui::Button> confirmButton_;
    std::shared_ptr<kit::ui::Button> cancelButton_;
    std::shared_ptr<SongList> songlist_;
    CancelBlock cancelBlock_;
    OkBlock okBlock_;
    std::shared_ptr<int> keyboardObservation_;
};

} // namespace qelu
