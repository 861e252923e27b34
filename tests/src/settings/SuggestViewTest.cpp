/*
 * Drives the feedback form with touches and typed text, then checks what it shows and what reaches
 * the test server. The fixture gives each test a fresh panel; writeText() fills the text area,
 * submit() sends the form and returns the toast, and the request is read back from the server's
 * record. Tables of cases run on one panel, so a loop has to clear requests, toasts or faults
 * itself before they reach the next case. Held answers and faults stand for a slow or failing
 * server.
 */
#include "src/settings/SuggestView.h"

#include "tests/src/settings/PanelFixture.h"

#include "src/protocol/Tools.h"

#include "kit/base/Config.h"
#include "kit/base/Crypto.h"
#include "kit/base/Text.h"
#include "kit/base/Url.h"
#include "kit/device/Device.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextField.h"

using namespace kit::ui;
using kit::Value;
using qelu::StorageTools;
using qelu::SuggestView;

namespace {

// Uses the panel's own format, so the tests pin the number and not the wording around it. The
// number counts UTF-16 units: a prefix such as 我有想法： is four characters and a full-width colon,
// hence counter(5).
std::string counter(int n) {
    return kit::text::format(SuggestView::kCounterFormat, n);
}
// The count is in pieces, not bytes: 280 times 字 is 280 units for the form's limit but 840 bytes
// in the string. Zero times gives an empty string.
std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

class SuggestViewTest : public panel_test::PanelTest {
protected:
    // The base comes first because place() needs the world it sets up.
    void SetUp() override {
        PanelTest::SetUp();
        panel = SuggestView::fromInterface();
        place(panel);
        panel->initUI();
    }
    // The reverse of SetUp(): the panel is let go while the base's world still stands.
    void TearDown() override {
        panel.reset();
        PanelTest::TearDown();
    }

    // Replaces the whole text, where insertText() adds to it. Editing is begun first, so a later
    // resignFirstResponder() really ends an edit.
    void writeText(const std::string& text) {
        panel->suggestTV()->becomeFirstResponder();
        panel->suggestTV()->setText(text);
    }
    [[nodiscard]] std::size_t sent() const { return server_->requests(SuggestView::kFeedbackPath).size(); }
    // Sends the form and waits for the answer's toast.
    std::string submit() {
        // A toast left from an earlier case would end the wait at once and be returned as this
        // answer. If no toast comes, the result is an empty string and the caller's comparison
        // fails.
        clearToasts();
        tap(*panel->submitBtn());
        until([&] { return !toastText().empty(); });
        return toastText();
    }
    // Inside the part of the form that the scroll view shows.
    [[nodiscard]] bool whollyInView(const View& v) const {
        // The frame is compared with the scroll offset, so v has to be a direct subview of the
        // scroll view. Only the vertical range counts: with an offset of 100 and a height of 400,
        // a view from 90 to 200 is not wholly in view.
        const auto& scroll = *panel->scrollV();
        const Rect seen{scroll.contentOffset(), scroll.frame().size};
        const Rect f = v.frame();
        return f.y() >= seen.y() && f.maxY() <= seen.maxY();
    }
    // The choice is read from the picture's name, because the panel marks a category by changing
    // the picture of the normal state. A button without a picture gives an empty string.
    [[nodiscard]] std::string chosenPicture(int tag) const {
        auto image = panel->suggestBtn(tag)->imageForState(ControlStateNormal);
        return image ? image->name() : "";
    }

    std::shared_ptr<SuggestView> panel;
};

TEST_F(SuggestViewTest, OpensOnTheFirstCategory) {
    EXPECT_EQ(panel->suggestTV()->text(), "我有想法：");
    EXPECT_EQ(panel->numL()->text(), counter(5));
    EXPECT_EQ(chosenPicture(1), "proposal_text1_selected");
    // Picture numbers do not follow the button tags: the button with tag 3 carries picture 6.
    EXPECT_EQ(chosenPicture(3), "proposal_text6_normal");
    EXPECT_TRUE(panel->tableV()->isHidden());
    shot("feedback.png");
}

TEST_F(SuggestViewTest, ACategoryReplacesWhatWasTyped) {
    writeText("我有想法：播放器很好用");
    EXPECT_GT(panel->scrollV()->contentOffset().y, 0) << "the text area rises above the keyboard";
    EXPECT_TRUE(whollyInView(*panel->suggestTV())) << "its first line, where the typing goes, too";
    // A tap on the background ends the editing, and the form scrolls back to its top.
    tap(*panel->backIV());
    EXPECT_FALSE(panel->suggestTV()->isEditing());
    EXPECT_EQ(panel->scrollV()->contentOffset().y, 0);
    // The new prefix replaces the whole text, typed words included, so the counter is back at
    // five.
    tap(*panel->suggestBtn(2));
    EXPECT_EQ(panel->suggestTV()->text(), "操作卡顿：");
    EXPECT_EQ(panel->numL()->text(), counter(5));
    EXPECT_EQ(chosenPicture(2), "proposal_text2_selected");
    EXPECT_EQ(chosenPicture(1), "proposal_text1_normal");
}

TEST_F(SuggestViewTest, TheTextStopsAtThreeHundredUnitsWithoutCuttingACharacter) {
    struct Case {
        const char* name;
        std::string before, typed, after;
        // What insertText() returns. It is false as soon as the text is not taken whole, even if
        // its first part was added.
        bool accepted;
        int shown;
    };
    const std::string emoji = "😀"; // two UTF-16 units
    // The limit is 300 units. After 280, a paste of 50 has room for 20. After 299, an emoji would
    // make 301, and since half of it would be a broken character, nothing is added. After 298 it
    // fits exactly, and the x behind it is dropped.
    const Case cases[] = {
        {"a paste of 50 into 280 appends the first 20", repeat("字", 280), repeat("贴", 50),
         repeat("字", 280) + repeat("贴", 20), false, 300},
        {"what fits is taken", repeat("字", 290), "abc", repeat("字", 290) + "abc", true, 293},
        {"a full text takes nothing", repeat("字", 300), "a", repeat("字", 300), false, 300},
        {"half an emoji is not taken", repeat("字", 299), emoji, repeat("字", 299), false, 299},
        {"an emoji that fits is", repeat("字", 298), emoji + "x", repeat("字", 298) + emoji, false, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(c.before);
        EXPECT_EQ(panel->suggestTV()->insertText(c.typed), c.accepted);
        EXPECT_EQ(panel->suggestTV()->text(), c.after);
        EXPECT_EQ(panel->numL()->text(), counter(c.shown));
    }
    // The counter counts the change wherever it lands.
    writeText("0123456789");
    // The delegate method is asked directly with an empty range at position 0, an insertion before
    // the first digit: 10 units less 0 replaced plus 1 typed make 11.
    EXPECT_TRUE(panel->textViewShouldChangeText(*panel->suggestTV(), {0, 0}, "a"));
    EXPECT_EQ(panel->numL()->text(), counter(11));
}

TEST_F(SuggestViewTest, TheContactStopsAtThirtyAndOffersTheMailDomains) {
    auto field = panel->connectTF();
    tap(*field);
    ASSERT_TRUE(field->isEditing());
    EXPECT_TRUE(whollyInView(*field));
    // Unlike the text area, the contact field does not shorten what is too long: 25 and 6 make 31
    // and the whole piece is refused, while 25 and 5 make 30 and pass.
    EXPECT_TRUE(field->insertText(repeat("a", 25)));
    EXPECT_FALSE(field->insertText("bcdefg")) << "31 would be too long";
    EXPECT_TRUE(field->insertText("bcdef"));
    EXPECT_EQ(field->text().size(), 30u);

    // The domain steps need an empty field, as the 30 letters above leave no room.
    field->setText("");
    const std::vector<std::string> all = SuggestView::defaultMailDomains();
    struct Step {
        const char* name;
        bool erase;
        const char* typed;
        std::vector<std::string> offered;
    };
    // The steps build on one another in the same field. Typing filters by what follows the @:
    // fan@1 leaves two domains and fan@16 one. Deleting is looser: erasing the 6 leaves fan@1
    // again, yet all domains are offered, not the two that typing gave.
    const Step steps[] = {
        {"an @ offers all", false, "fan@", all},
        {"a letter filters", false, "1", {"163.com", "126.com"}},
        {"two letters", false, "6", {"163.com"}},
        {"deleting the second drops one more: all again", true, "", all},
        {"deleting back to the @", true, "", all},
        {"the last domain like any other", false, "g", {"gmail.com"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.erase)
            field->deleteBackward();
        else
            field->insertText(s.typed);
        EXPECT_EQ(panel->arrayShow(), s.offered);
        EXPECT_FALSE(panel->tableV()->isHidden());
    }
    // Takes the g away, so the z stands directly behind the @.
    field->deleteBackward();
    field->insertText("z");
    EXPECT_TRUE(panel->tableV()->isHidden()) << "no domain begins with z";
    // A list hidden for want of a match has to come back once the letter is gone.
    field->deleteBackward();
    EXPECT_EQ(panel->arrayShow(), all);
    EXPECT_FALSE(panel->tableV()->isHidden());
    env_->settle();
    shot("feedback-mail.png");
    // A row shows the finished address, the typed part before the @ with the domain behind it, and
    // a tap puts exactly that into the field.
    auto cell = panel->tableV()->cellForRow({0, 1});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textLabel()->text(), "fan@163.com");
    tap(*cell);
    EXPECT_EQ(field->text(), "fan@163.com");
    EXPECT_TRUE(panel->tableV()->isHidden());

    // Text longer than 30 from elsewhere is cut when the field is entered or left.
    field->resignFirstResponder();
    // 28 letters and three Chinese characters make 31, so one character is cut. The limit is in
    // characters: the 30 that stay take 34 bytes.
    field->setText(repeat("b", 28) + "一二三");
    tap(*field);
    EXPECT_EQ(field->text(), repeat("b", 28) + "一二");
}

TEST_F(SuggestViewTest, AnEmptiedTextShowsTheWarningUntilTheNextCategory) {
    // Taken before the warning appears, since the warning moves the contact field.
    auto contactTop = panel->connectTF()->frame().y();
    writeText("");
    // The warning comes when the editing of an empty text ends.
    panel->suggestTV()->resignFirstResponder();
    ASSERT_TRUE(panel->isShowWarning());
    EXPECT_EQ(panel->suggestInvalidLabel()->text(), "您输入的字符不能为空！");
    EXPECT_EQ(panel->suggestInvalidLabel()->superviewPtr(), panel->scrollV().get());
    // Lets the move finish on the test clock before positions are read.
    env_->advance(0.5);
    // The fields below make 20 points of room for the warning line.
    EXPECT_EQ(panel->connectTF()->frame().y(), contactTop + 20);
    EXPECT_EQ(panel->scrollV()->contentSize().height, 612);
    shot("feedback-warning.png");

    // A category fills the text again, so the warning leaves the scroll view and the contact field
    // returns to its old place.
    tap(*panel->suggestBtn(4));
    env_->advance(0.5);
    EXPECT_FALSE(panel->isShowWarning());
    EXPECT_EQ(panel->suggestInvalidLabel()->superviewPtr(), nullptr);
    EXPECT_EQ(panel->connectTF()->frame().y(), contactTop);
    EXPECT_EQ(panel->suggestTV()->text(), "强制关闭：");
}

TEST_F(SuggestViewTest, NothingIsSentForAnEmptyTextOrWithoutANetwork) {
    struct Case {
        const char* name;
        std::string text;
        int network;
        const char* toast;
    };
    // The text is judged without the blanks around it, and the first prefix alone counts as empty.
    // The three empty cases run with a network, so their toast cannot come from a missing one.
    const Case cases[] = {
        {"empty", "", 2, "请输入您的意见或建议"},
        {"blank", "  \n ", 2, "请输入您的意见或建议"},
        {"only the first prefix", " 我有想法： ", 2, "请输入您的意见或建议"},
        {"no network", "我有想法：很好", 0, "没有检测到您的网络，请联网后重试"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setReachability(c.network);
        writeText(c.text);
        clearToasts();
        tap(*panel->submitBtn());
        EXPECT_EQ(toastText(), c.toast);
        // A request sent by mistake may need a moment to arrive; counting before the network is
        // quiet could miss it.
        ASSERT_TRUE(env_->settleNetwork());
        EXPECT_EQ(sent(), 0u);
        setReachability(2);
    }
}

TEST_F(SuggestViewTest, TheFormIsSignedAndSentAndResetOnSuccess) {
    struct Case {
        const char* name;
        std::optional<std::string> userid;
        std::string sentUserId;
    };
    // A missing id and an empty one are both sent as the literal word userid.
    const Case cases[] = {
        {"signed out", std::nullopt, "userid"},
        {"an empty id counts as signed out", std::string(), "userid"},
        {"signed in", std::string("10086"), "10086"},
    };
    const std::string text = "无法播放：第三首MV卡住了 😀";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps the count of one request true for each case and not for the sum of them.
        server_->clearRequests();
        StorageTools::saveValueWithKey("userid",
                                       c.userid ? std::optional<Value>(Value(*c.userid)) : std::nullopt);
        // The category writes the prefix 无法播放： and the inserted text goes behind it; together they
        // are the content expected below.
        tap(*panel->suggestBtn(6));
        panel->suggestTV()->becomeFirstResponder();
        panel->suggestTV()->insertText("第三首MV卡住了 😀");
        tap(*panel->connectTF());
        panel->connectTF()->insertText("fan@163.com");
        EXPECT_EQ(submit(), "非常感谢您，反馈提交成功！");

        auto requests = server_->requests(SuggestView::kFeedbackPath);
        ASSERT_EQ(requests.size(), 1u);
        const auto& r = requests.front();
        EXPECT_EQ(r.method, "POST");
        // The method is POST, but the parameters travel in the query and not in the body.
        EXPECT_TRUE(r.body.empty());
        ASSERT_TRUE(r.params);
        EXPECT_TRUE(r.signatureValid);
        const kit::Dictionary& p = *r.params;
        // An absent key reads as <missing>, so it cannot pass for an empty value.
        auto text = [&](const char* key) { return kit::stringAt(p, key).value_or("<missing>"); };
        EXPECT_EQ(text("type"), "add_feedback");
        EXPECT_EQ(text("app_type"), "ipad");
        // The value is still percent-encoded after the server has read the parameters, so it is
        // decoded once more to get the typed text.
        EXPECT_EQ(kit::url::decode(text("content")), "无法播放：第三首MV卡住了 😀")
            << "an emoji goes like any text";
        EXPECT_EQ(kit::url::decode(text("email")), "fan@163.com");
        EXPECT_EQ(text("user_id"), c.sentUserId);
        EXPECT_EQ(text("model"), kit::Device::current().model());
        EXPECT_EQ(text("system"),
                  kit::Device::current().systemName() + kit::Device::current().systemVersion());
        EXPECT_EQ(text("version"), qelu::Tools::appVersion());
        EXPECT_EQ(text("target"), qelu::Tools::macaddress().value_or("<none>"));
        const Value* timestamp = kit::find(p, "timestamp");
        ASSERT_TRUE(timestamp && timestamp->isInt());
        EXPECT_NEAR(double(timestamp->integerValue()), env_->now(), 2);
        // The signature, worked out here from what arrived.
        const std::string expected =
            kit::md5Hex("ipad" + text("content") + text("email") + text("model") + text("system") +
                        text("target") + std::to_string(timestamp->integerValue()) + "add_feedback" +
                        text("user_id") + text("version") + kit::Config::current().text("signing_text"));
        // The values are joined in the alphabetical order of their keys, from app_type to version,
        // with the signing text last. Content and email go in as they arrived, still encoded;
        // signing the decoded text would give another hash.
        EXPECT_EQ(text("signature"), expected);

        // Success puts the form back on the first category, not on the sixth that was chosen.
        EXPECT_EQ(panel->suggestTV()->text(), "我有想法：");
        EXPECT_EQ(panel->numL()->text(), counter(5));
        EXPECT_EQ(chosenPicture(1), "proposal_text1_selected");
        EXPECT_EQ(panel->connectTF()->text(), "");
        EXPECT_TRUE(panel->submitBtn()->isEnabled());
    }
    // One event for each of the three cases.
    EXPECT_EQ(kit::Analytics::shared().events("feedback").size(), 3u);
}

TEST_F(SuggestViewTest, WithoutAReadableAddressTheTargetIsEmptyAndSignedAsSent) {
    kit::Device::current().setMacAddress(std::nullopt);
    writeText("我有想法：加一个夜间模式");
    EXPECT_EQ(submit(), "非常感谢您，反馈提交成功！");
    auto requests = server_->requests(SuggestView::kFeedbackPath);
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_TRUE(requests.front().params);
    // The key has to be there with an empty value; a missing key would not equal the empty string.
    EXPECT_EQ(kit::stringAt(*requests.front().params, "target"), "");
    EXPECT_TRUE(requests.front().signatureValid);
}

TEST_F(SuggestViewTest, ALongChineseTextFitsTheServersAddressLimit) {
    // 300 characters are 900 bytes in UTF-8, and one pass of percent-encoding alone makes 2700
    // characters of them. With the values encoded more than once, the query passes 7000.
    writeText(repeat("长", 300));
    tap(*panel->connectTF());
    panel->connectTF()->insertText(repeat("m", 23) + "@qq.com");
    EXPECT_EQ(panel->connectTF()->text().size(), 30u);
    EXPECT_EQ(submit(), "非常感谢您，反馈提交成功！");
    auto requests = server_->requests(SuggestView::kFeedbackPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_GT(requests.front().query.size(), 7000u);
    EXPECT_TRUE(requests.front().signatureValid);
}

TEST_F(SuggestViewTest, AFailureOrAnAnswerThatIsNoAnswerKeepsTheForm) {
    struct Case {
        const char* name;
        devserver::Fault fault;
    };
    // Status 200 is not enough for success: an empty body and valid JSON with errorcode 0 both
    // count as failures.
    const Case cases[] = {
        {"server error page", devserver::Fault::htmlPage(500)},
        {"not JSON", devserver::Fault::notJson()},
        {"empty body", devserver::Fault::httpStatus(200, std::string())},
        {"refused", devserver::Fault::httpStatus(200, std::string(R"({"errorcode":0,"msg":"busy"})"))},
        {"dropped connection", devserver::Fault::reset()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_->setFaultForPath(SuggestView::kFeedbackPath, c.fault);
        writeText("资源缺失：找不到老歌");
        EXPECT_EQ(submit(), "抱歉，提交失败，请重试");
        EXPECT_EQ(panel->suggestTV()->text(), "资源缺失：找不到老歌");
        EXPECT_TRUE(panel->submitBtn()->isEnabled()) << "a new try is possible";
        // The fault stays set for the path until it is cleared.
        server_->clearFaults();
    }
}

TEST_F(SuggestViewTest, ASecondTapWhileTheFirstIsOnItsWaySendsNothing) {
    writeText("我有想法：歌单可以排序");
    // Without the hold the answer could arrive and enable the button again before the second tap.
    server_->holdAnswers(SuggestView::kFeedbackPath);
    panel->pushText();
    EXPECT_FALSE(panel->submitBtn()->isEnabled());
    // The first request has to be on the server before the second tap, so that a count above one
    // can only come from that tap.
    ASSERT_TRUE(until([&] { return sent() == 1; }));
    tap(*panel->submitBtn());
    ASSERT_TRUE(env_->settleNetwork());
    EXPECT_EQ(sent(), 1u);
    server_->releaseAnswers();
    // The button becomes usable again only once the released answer has been handled.
    ASSERT_TRUE(until([&] { return panel->submitBtn()->isEnabled(); }));
    EXPECT_EQ(sent(), 1u);
}

} // namespace
