#pragma once
// The one share panel. The full-screen player (UI type 1) and the random-watch page (UI
// type 2) open it over their view to share the playing MV through a row of service buttons;
// the settings page opens it (UI type 3, nothing of it visible at first) to share the app
// through one chosen service. Per service it connects when needed, lets the person compose up
// to 140 characters for Renren and Sina Weibo, posts, and reports with toasts and the
// "share" event. QQ shares go through the account tools, WeChat shares through the
// application delegate, whose answer closes the panel.
//
// While open, the panel is the delegate of the account tools and of the Sina Weibo session
// and follows the keyboard; closing undoes all three and posts
// "shareViewRemoveFromSuperview". Its root covers the opening page but takes touches only
// where the panel shows something, so the page's own buttons beneath stay usable.

#include "src/account/AccountTools.h"
#include "src/account/SinaWeibo.h"

#include "kit/services/RenrenClient.h"
#include "kit/ui/TextView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit::ui {
class ActivityIndicator;
class Button;
class Label;
class View;
class ViewController;
} // namespace kit::ui

namespace qelu {

class Video;

// The page that opened the panel; told when the panel closes.
class ShareViewDelegate {
public:
    virtual ~ShareViewDelegate() = default;
    virtual void autoHideControlPanel() {}
};

class ShareView : public SinaWeiboDelegate,
                  public kit::WeiboRequestDelegate,
                  public kit::RenrenDelegate,
                  public kit::ui::TextViewDelegate,
                  public AccountToolsDelegate,
                  public QQShareDelegate,
                  public std::enable_shared_from_this<ShareView> {
public:
    static constexpr const char* kNibName = "ShareView";
    // shareViewType
    static constexpr int kTypeRenren = 0;
    static constexpr int kTypeSina = 1;
    static constexpr int kTypeQQ = 2;
    // shareViewStatus
    static constexpr int kStatusVideo = 0;
    static constexpr int kStatusApp = 1;
    // shareViewUIType
    static constexpr int kUIPlayer = 1;
    static constexpr int kUIRandom = 2;
    static constexpr int kUISettings = 3;
    // Services of the app share (showWithViewControllerWithType).
    static constexpr int kServiceWeixin = 0;
    static constexpr int kServiceQQ = 1;
    static constexpr int kServiceWeixinFriends = 2;
    static constexpr int kServiceRenren = 3;
    static constexpr int kServiceSina = 4;

    static constexpr std::size_t kMaxLength = 140; // UTF-16 units
    static constexpr std::size_t kRenrenTitleLength = 30;
    static constexpr double kComposeY = 185;
    static constexpr double kComposeYWithKeyboard = 35;
    static constexpr double kKeyboardAnimation = 0.2;
    static inline const kit::ui::Rect kRootFrame{0, 0, 1024, 768};
    static inline const kit::ui::Rect kChooseFramePlayer{570, 56, 370, 75};
    static inline const kit::ui::Rect kChooseFrameRandom{646, 76, 370, 75};
    static inline const kit::ui::Rect kComposeFrame{242, kComposeY, 540, 300};

    static constexpr const char* kRemovedNotification = "shareViewRemoveFromSuperview";
    static constexpr const char* kFreshNotification = "freshshareview";
    static constexpr const char* kLoginSuccessNotification = "loginSuccess";
    static constexpr const char* kStatusesPath = "statuses/upload_url_text.json";
    static constexpr const char* kUsersShowPath = "users/show.json";
    static constexpr const char* kVideoTextFormat = "我正在用QeluLyrioiPad版观看#%s# 真的很好看！";
    static constexpr const char* kCounterFormat = "%d/140字";
    static constexpr const char* kCounterFull = "140/140字";
    static constexpr const char* kEmptyText = "您的内容不能为空";
    static constexpr const char* kRenrenSuccess = "已成功分享到了人人网";
    static constexpr const char* kSinaSuccess = "已成功分享到了新浪微博";
    static constexpr const char* kQQSuccess = "已成功分享到了qq";
    static constexpr const char* kTooFrequent = "您分享的频率太高了，请休息一会再试试吧";
    static constexpr int kSinaDuplicateCode = 20017;
    static constexpr int kSinaRepeatCode = 20019;
    static constexpr int kSinaTooFastCode = 20016;

    ShareView();
    ~ShareView() override;
    ShareView(const ShareView&) = delete;
    ShareView& operator=(const ShareView&) = delete;

    [[nodiscard]] static std::shared_ptr<ShareView> sharedInstance();

    // Share the playing MV from a player page (UI type 1 or 2).
    void showWithViewControllerWithUIType(const std::shared_ptr<kit::ui::ViewController>& controller, int uiType);
    // Share the app through one service (kServiceWeixin ... kServiceSina); other values open
    // nothing but the empty panel.
    void showWithViewControllerWithType(const std::shared_ptr<kit::ui::ViewController>& controller, int type);
    // Closes the panel (the argument is not used).
    void setCurrentState(int state);
    [[nodiscard]] bool isOpen() const;

    // ---- Buttons
    void shareVideoForWeixin();
    void shareVideoForWeixinFriends();
    void shareVideoForRenRen();
    void shareVideoForSina();
    void shareVideoForQQ();
    void shareAction();
    void changeUser();

    // ---- Steps
    void initShareView();
    void showUI(int mode);
    void showShareContentView();
    void shareInfoForRenRen();
    void shareInfoForSina();
    void addNotification();
    void removeNotification();
    void removeShareViewDelegate();
    void registerKeyboardEvent();
    void unregisterKeyboardEvent();

    // The "page" of the "share" event: "more" for the app, "player" or "random" for an MV.
    [[nodiscard]] std::string analyticsPage() const;
    // What a Renren feed entry, a Sina Weibo status and the default text say.
    [[nodiscard]] static std::string renrenFeedName(const std::string& title);
    [[nodiscard]] static std::string defaultVideoText(const std::string& title);
    [[nodiscard]] kit::Dictionary renrenFeed(const std::string& message) const;
    [[nodiscard]] kit::Dictionary sinaStatus(const std::string& text) const;

    // ---- Sina Weibo
    void sinaweiboDidLogIn(SinaWeibo& session) override;
    void sinaweiboDidLogOut(SinaWeibo& session) override;
    void sinaweiboLogInDidCancel(SinaWeibo& session) override;
    void sinaweiboLogInDidFailWithError(SinaWeibo& session, const kit::ServiceError& error) override;
    void sinaweiboAccessTokenInvalidOrExpired(SinaWeibo& session, const kit::ServiceError& error) override;
    void requestDidFinishLoading(kit::WeiboRequest& request, const kit::Value& result) override;
    void requestDidFail(kit::WeiboRequest& request, const kit::ServiceError& error) override;

    // ---- Renren
    void renrenDidLogin(kit::RenrenClient& client) override;
    void renrenDidLogout(kit::RenrenClient& client) override;
    void renrenLoginFailed(kit::RenrenClient& client, const kit::ServiceError& error) override;
    void renrenDialogDidCancel(kit::RenrenClient& client) override;
    void renrenRequestDidReturn(kit::RenrenClient& client, const kit::RenrenResponse& response) override;
    void renrenRequestFailed(kit::RenrenClient& client, const kit::ServiceError& error) override;

    // ---- The account tools (the site binding) and QQ
    void loginSuccess(const std::optional<kit::Dictionary>& reply) override;
    void qqShareSuccess() override;
    void qqShareFailed(int code) override;

    // ---- The text view
    bool textViewShouldChangeText(kit::ui::TextView& view, kit::ui::TextRange range,
                                  const std::string& replacement) override;
    void textViewDidChange(kit::ui::TextView& view) override;
    void textViewDidEndEditing(kit::ui::TextView& view) override;
    void textViewDidChangeSelection(kit::ui::TextView& view) override;

    // ---- State and outlets
    [[nodiscard]] int shareViewType() const { return shareViewType_; }
    [[nodiscard]] int shareViewStatus() const { return shareViewStatus_; }
    [[nodiscard]] int shareViewUIType() const { return shareViewUIType_; }
    [[nodiscard]] std::shared_ptr<kit::ui::ViewController> parentVC() const { return parentVC_.lock(); }
    [[nodiscard]] const std::shared_ptr<SinaWeibo>& sinaWeibo() const { return sinaWeibo_; }
    [[nodiscard]] static kit::RenrenClient& renren();
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& shareView() const { return shareView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& chooseView() const { return chooseView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& weixinButton() const { return weixinButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& weixinFriendsButton() const { return weixinFriendsButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& renrenButton() const { return renrenButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& sinaButton() const { return sinaButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& qqButton() const { return qqButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& shareContentView() const { return shareContentView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& shareViewTitle() const { return shareViewTitle_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& userName() const { return userName_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::TextView>& shareViewContent() const { return shareViewContent_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& contentSizeLabel() const { return contentSizeLabel_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ActivityIndicator>& loadingView() const { return loadingView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& shareButton() const { return shareButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& changeUserButton() const { return changeUserButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& closeButton() const { return closeButton_; }

private:
    friend struct ShareViewOutlets;
    void setUp();
    // The close button.
    void closeFromButton() { setCurrentState(0); }
    void open(const std::shared_ptr<kit::ui::ViewController>& controller, int uiType);
    void shareToWeixin(int scene);
    void recordShare(const char* type) const;
    void setCounter(std::size_t length);
    void setCounterFull();
    void moveComposeView(double y);
    // The MV being shared (status 0), or nothing.
    [[nodiscard]] std::shared_ptr<Video> playingVideo() const;
    [[nodiscard]] bool isSinaRequest(const kit::WeiboRequest& request, const char* path) const;

    std::shared_ptr<kit::ui::View> shareView_;
    std::shared_ptr<kit::ui::View> chooseView_;
    std::shared_ptr<kit::ui::Button> weixinButton_, weixinFriendsButton_, renrenButton_, sinaButton_, qqButton_;
    std::shared_ptr<kit::ui::View> shareContentView_;
    std::shared_ptr<kit::ui::Label> shareViewTitle_, userName_, contentSizeLabel_;
    std::shared_ptr<kit::ui::TextView> shareViewContent_;
    std::shared_ptr<kit::ui::ActivityIndicator> loadingView_;
    std::shared_ptr<kit::ui::Button> shareButton_, changeUserButton_, closeButton_;

    std::shared_ptr<SinaWeibo> sinaWeibo_;
    std::weak_ptr<kit::ui::ViewController> parentVC_;
    std::shared_ptr<int> keyboardObservation_; // alive while the keyboard is followed
    int shareViewType_ = kTypeRenren;
    int shareViewStatus_ = kStatusVideo;
    int shareViewUIType_ = 0;
    // The service whose compose view was shown in this opening: its text is kept.
    std::optional<int> composedFor_;
    bool setUp_ = false;
};

} // namespace qelu
