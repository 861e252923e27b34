/*
 * Drives the song-list name dialog in a real window, from typed text and screen touches to the
 * callbacks, analytics events and error label that result. Each test starts with a devserver user
 * whose lists are loaded into the shared store, because the dialog compares names with that store.
 * open() shows a dialog over the overlay and collects its answers in the fixture, which the checks
 * then read. The lists must be loaded before a dialog opens, since its default name and first
 * error depend on them.
 */
#include "src/songlists/SongListEditView.h"
#include "src/model/SongList.h"
#include "src/protocol/StorageTools.h"
#include "src/songlists/SongListManager.h"
#include "src/widgets/OverlayView.h"

#include "tests/support/NetworkHooks.h"

#include <gtest/gtest.h>

#include "devserver/Server.h"

#include "kit/device/Device.h"
#include "kit/net/Reachability.h"
#include "kit/render/Painter.h"
#include "kit/services/Analytics.h"
#include "kit/testing/Environment.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/TouchDriver.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <unistd.h>

using namespace kit::ui;
using qelu::SongList;
using qelu::SongListEditView;

namespace {

// The dialog reads the song-list store's lists, loaded from the devserver.
class SongListEditViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hooks go in before the environment exists, and the lists are loaded last, once
        // network status, window and page are ready.
        test_support::installNetworkHooks();
        env.emplace();
        auto reach = kit::Reachability::shared();
        reach->setForcedStatus(2);
        reach->startNotifier();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        page = std::make_shared<ViewController>();
        window->setRootViewController(page);
        page->view()->setBackgroundColor(Color::rgb255(38, 41, 48));
        setLists({"摇滚", "rock", "夜歌"});
    }
    void TearDown() override {
        kit::Device::current().clearOverrides();
        // Pending work runs while the page and window still exist. The environment is released
        // last because it owns the loop and the server that the rest relies on.
        env->loop().settle();
        if (window) window->setRootViewController(nullptr);
        page.reset();
        window.reset();
        env.reset();
    }
    void advance(double seconds) { env->advance(seconds); }
    void settle() { env->settle(); }
    // A user whose lists bear these names, in this order, loaded into the store.
    void setLists(const std::vector<std::string>& names) {
        // Each call signs in a new user, 78100, then 78101 and so on, so a second call within one
        // test does not mix its lists with the first user's.
        const std::string user = "78" + std::to_string(100 + users++);
        qelu::StorageTools::saveValueWithKey("userid", kit::Value(user));
        kit::Array described; // reply order: the store reverses it
        // Ids are given so that they rise in the order of names. For three names the counter
        // starts at 103 and the reply holds 102, 101, 100; after the store reverses it, lists[0]
        // is the first name, with id 100.
        int id = 100 + int(names.size());
        for (auto it = names.rbegin(); it != names.rend(); ++it)
            described.push_back(kit::Dictionary{{"id", std::to_string(--id)}, {"songlist_name", *it}});
        env->server().withCatalogue(
            [&](devserver::Catalogue& c) { c.extras["songlists"][user] = described; });
        auto store = qelu::SongListManager::sharedInstance();
        store->doGetAllSongList();
        // The store loads asynchronously, so the loop is run until no list request is pending;
        // reading songlists() sooner could give the previous user's lists.
        ASSERT_TRUE(env->runUntil([&] { return store->pendingCount("get_song_list") == 0; }));
        lists = store->songlists();
        ASSERT_EQ(lists.size(), names.size());
    }

    // A dialog shown as the personal page shows it, its answers counted.
    std::shared_ptr<SongListEditView> open(std::shared_ptr<SongList> renaming = nullptr) {
        auto dialog = SongListEditView::songlistEditView();
        if (renaming) {
            // The list is set before the style and both before show(), so the dialog already knows
            // which name is its own when editing begins.
            dialog->setSonglist(renaming);
            dialog->setStyle(1);
        }
        dialog->setCancelBlock([this] { ++cancels; },
                               [this](const kit::Dictionary& d) {
                                   confirmed.push_back(kit::stringAt(d, "songListName").value_or("?"));
                               });
        dialog->show();
        return dialog;
    }
    // Types as a finger on the keyboard would: the field emptied, then the text.
    static void type(SongListEditView& dialog, const std::string& text) {
        auto& field = *dialog.textField();
        while (!field.text().empty())
            field.deleteBackward();
        if (!text.empty()) field.insertText(text);
    }
    // The label may keep old text while hidden, so a hidden one counts as no error.
    static std::string error(const SongListEditView& dialog) {
        return dialog.errorLabel()->isHidden() ? "" : dialog.errorLabel()->text();
    }
    void tap(const View& v) {
        // Passing nullptr converts the centre to window coordinates, and the touch then goes
        // through normal hit testing. A button that is covered or off screen would not react.
        const Point p = v.convertPointTo({v.bounds().width() / 2, v.bounds().height() / 2}, nullptr);
        touches.tap(p.x, p.y);
    }
    [[nodiscard]] bool dialogShown(const SongListEditView& dialog) const {
        // The tests keep the dialog alive through their own pointer after it closes, so being
        // shown is judged by whether its parent is the overlay now in the page.
        auto overlay = page->view()->viewWithTag(qelu::OverlayView::kTag);
        return overlay && dialog.superviewPtr() == overlay.get();
    }
    static std::size_t events(const char* id) { return kit::Analytics::shared().events(id).size(); }

    std::optional<kit::testing::Environment> env;
    std::shared_ptr<Window> window;
    TouchDriver touches;
    std::shared_ptr<ViewController> page;
    std::vector<std::shared_ptr<SongList>> lists;
    int users = 0;
    // Both this and confirmed add up over all dialogs opened in a test, unless the test clears
    // them.
    int cancels = 0;
    std::vector<std::string> confirmed;
};

// One message serves three refusals: an empty name, one that is too long and one containing emoji.
const char* const kFormat = "您输入的歌单名称格式有误！";
const char* const kTaken = "歌单已存在!";

TEST_F(SongListEditViewTest, NamesAreCheckedWhileTypingAndOnConfirm) {
    struct Case {
        const char* name;
        std::string text;
        std::string whileTyping; // the error shown, "" none
        bool accepted;
        std::string onConfirm; // the error after a refused confirm
    };
    // Length is limited to ten UTF-16 units. U+20000 takes two, so eight characters plus it make
    // 10 and pass, while nine plus it make 11 and fail. Emoji are refused whatever the length: the
    // keycap name has just three units. Names are compared with letter case and are not trimmed,
    // so "ROCK" passes beside "rock" and three blanks are accepted.
    const Case cases[] = {
        {"empty", "", "", false, kFormat},
        {"ten units", "一二三四五六七八九十", "", true, ""},
        {"eight and a pair outside the emoji ranges", "一二三四五六七八\U00020000", "", true, ""},
        {"eleven units", "一二三四五六七八九\U00020000", kFormat, false, kFormat},
        {"eleven letters", "abcdefghijk", kFormat, false, kFormat},
        {"emoji face", "我的\U0001F600", kFormat, false, kFormat},
        {"emoji sun", "晴天\u2600", kFormat, false, kFormat},
        {"emoji keycap", "1\u20E3号", kFormat, false, kFormat},
        {"another list's name", "摇滚", kTaken, false, kTaken},
        {"the same in other letter case", "ROCK", "", true, ""},
        {"only blanks", "   ", "", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        confirmed.clear();
        // The events are checked for exact counts of 1 and 0, so records from the previous case
        // have to go first.
        kit::Analytics::shared().clearRecords();
        auto dialog = open();
        type(*dialog, c.text);
        // An empty field shows nothing while typing, so the user is not scolded for clearing it;
        // the error appears on confirm.
        EXPECT_EQ(error(*dialog), c.whileTyping);
        tap(*dialog->confirmButton());
        if (c.accepted) {
            EXPECT_EQ(confirmed, std::vector<std::string>{c.text});
            EXPECT_EQ(events("songlistCreate"), 1u);
            EXPECT_FALSE(dialogShown(*dialog));
            continue;
        }
        EXPECT_TRUE(confirmed.empty());
        EXPECT_EQ(events("songlistCreate"), 0u);
        EXPECT_EQ(error(*dialog), c.onConfirm);
        EXPECT_TRUE(dialogShown(*dialog));
        // A refused dialog stays open, so it is removed here before the next case opens its own.
        qelu::OverlayView::dismiss();
    }
}

TEST_F(SongListEditViewTest, CreatingPrefillsTheNextDefaultNameAndRefusesATakenOne) {
    auto dialog = open();
    EXPECT_EQ(dialog->titleLabel()->text(), "创建歌单") << "an unset style keeps the create look";
    EXPECT_EQ(dialog->confirmButton()->imageForState(ControlStateNormal)->name(),
              "prompt-box_btn_create_normal");
    // There are three lists and the suggested number is 3. The second half of this test also has
    // three, and shows that a number already taken is suggested all the same, not skipped.
    EXPECT_EQ(dialog->textField()->text(), "新建歌单3");
    EXPECT_TRUE(dialog->textField()->isFirstResponder());
    EXPECT_EQ(error(*dialog), "");
    EXPECT_EQ(dialog->errorLabel()->textColor(), Color::rgb255(222, 133, 1));
    ASSERT_TRUE(dialog->textField()->leftView());
    // The empty views on both sides keep the text 8 points away from the field's edges.
    EXPECT_EQ(dialog->textField()->leftView()->frame().size, Size(8, 34));
    EXPECT_EQ(dialog->textField()->rightView()->frame().size, Size(8, 34));
    // Over the dimmed overlay, which covers the screen.
    auto overlay = page->view()->viewWithTag(qelu::OverlayView::kTag);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->backgroundColor(), Color::rgb255(0, 0, 0, 146.0 / 255));
    EXPECT_EQ(overlay->frame(), page->view()->bounds());
    tap(*dialog->confirmButton());
    EXPECT_EQ(confirmed, std::vector<std::string>{"新建歌单3"});
    // A confirm calls the cancel callback as well, so an opener cannot take that callback to mean
    // that nothing was confirmed.
    EXPECT_EQ(cancels, 1) << "closing through its buttons tells the cancel callback";
    EXPECT_FALSE(dialogShown(*dialog));

    // A list already bears the default name: the error shows as editing begins, and confirm
    // does nothing until the name changes.
    setLists({"摇滚", "新建歌单3", "夜歌"});
    confirmed.clear();
    dialog = open();
    EXPECT_EQ(error(*dialog), kTaken);
    tap(*dialog->confirmButton());
    EXPECT_TRUE(confirmed.empty());
    EXPECT_TRUE(dialogShown(*dialog));
    type(*dialog, "新建歌单4");
    EXPECT_EQ(error(*dialog), "");
    tap(*dialog->confirmButton());
    EXPECT_EQ(confirmed, std::vector<std::string>{"新建歌单4"});
}

TEST_F(SongListEditViewTest, RenamingKeepsTheListsOwnNameAvailable) {
    // lists[0] is "摇滚". Its own name is exempt from the taken check, so confirming it unchanged is
    // accepted and reported as a rename, while "夜歌" belongs to another list and stays refused.
    auto dialog = open(lists[0]);
    EXPECT_EQ(dialog->titleLabel()->text(), "更改名称");
    EXPECT_EQ(dialog->confirmButton()->imageForState(ControlStateNormal)->name(),
              "prompt-box_btn_sure_normal");
    EXPECT_EQ(dialog->confirmButton()->imageForState(ControlStateHighlighted)->name(),
              "prompt-box_btn_sure_pressed");
    EXPECT_EQ(dialog->textField()->text(), "摇滚");
    EXPECT_EQ(error(*dialog), "");
    EXPECT_FALSE(dialog->isSongListNameAvailable("夜歌"));
    EXPECT_TRUE(dialog->isSongListNameAvailable("摇滚"));
    tap(*dialog->confirmButton());
    EXPECT_EQ(confirmed, std::vector<std::string>{"摇滚"});
    EXPECT_EQ(events("songlistChangeName"), 1u);
    EXPECT_EQ(events("songlistCreate"), 0u);

    // Style 0 on a dialog made for renaming looks like create again.
    dialog = SongListEditView::songlistEditView();
    dialog->setStyle(1);
    dialog->setStyle(0);
    EXPECT_EQ(dialog->titleLabel()->text(), "创建歌单");
    EXPECT_EQ(dialog->confirmButton()->imageForState(ControlStateHighlighted)->name(),
              "prompt-box_btn_create_pressed");
    EXPECT_FALSE(dialog->confirmButton()->imageForState(ControlStateHighlighted)->isPlaceholder());
}

TEST_F(SongListEditViewTest, CancelTellsTheOpenerButATapBesideTheDialogDoesNot) {
    auto dialog = open();
    tap(*dialog->cancelButton());
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(dialogShown(*dialog));
    EXPECT_EQ(page->view()->viewWithTag(qelu::OverlayView::kTag), nullptr);

    dialog = open();
    // The dialog spans x from 300 to 724, so x = 100 is beside it even when the keyboard has
    // pushed it up. The touch lands on the overlay, which closes everything without telling the
    // opener.
    touches.tap(100, 100);
    EXPECT_EQ(cancels, 1) << "no callback";
    EXPECT_TRUE(confirmed.empty());
    EXPECT_FALSE(dialogShown(*dialog));
    EXPECT_EQ(page->view()->viewWithTag(qelu::OverlayView::kTag), nullptr);
    EXPECT_FALSE(dialog->textField()->isFirstResponder());
}

TEST_F(SongListEditViewTest, TheDialogRisesAboveTheKeyboardAndComesBackWhenItGoes) {
    struct Case {
        int orientation;
        double keyboard;
        double y;
    };
    // The dialog sits directly on the keyboard: 768 - 352 - 306 gives y = 110. The keyboard height
    // counts for at most 406, so a height of 500 gives 56; uncapped it would be -38, with the top
    // of the dialog off the screen.
    const Case cases[] = {
        {3, 352, 768 - 352 - 306},
        {4, 352, 768 - 352 - 306},
        {3, 500, 768 - 406 - 306},
        {4, 406, 768 - 406 - 306},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "orientation " << c.orientation << " keyboard " << c.keyboard);
        // Orientation and height are set before the dialog opens, because its field takes the
        // keyboard as it is shown and the position is worked out then.
        kit::Device::current().setOrientation(c.orientation);
        Keyboard::shared().setDeviceOrientation(c.orientation);
        Keyboard::shared().setHeight(c.keyboard);
        auto dialog = open(); // its field takes the keyboard
        EXPECT_EQ(dialog->frame(), Rect(300, c.y, 424, 306));
        // The frame holds the final position at once, while the presentation frame follows the
        // animation. Both are checked, so a jump without movement would fail here.
        EXPECT_NE(dialog->presentationFrame().y(), c.y) << "moving";
        advance(0.3);
        EXPECT_EQ(dialog->presentationFrame(), Rect(300, c.y, 424, 306));
        Keyboard::shared().hide();
        // Without the keyboard the dialog is centred vertically: (768 - 306) / 2 = 231.
        EXPECT_EQ(dialog->frame(), Rect(300, 231, 424, 306));
        advance(0.3);
        EXPECT_EQ(dialog->presentationFrame(), Rect(300, 231, 424, 306));
        qelu::OverlayView::dismiss();
        settle();
    }
}

// The dialog over its overlay, for a look by eye: written to $QELU_SONGLIST_SHOTS when set,
// else into a scratch folder that goes with the test.
TEST_F(SongListEditViewTest, RendersTheDialogOverTheOverlay) {
    const char* dir = std::getenv("QELU_SONGLIST_SHOTS");
    // The process id keeps test runs going on at the same time from writing to, or deleting, each
    // other's folder.
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("qelu-songlist-shots-" + std::to_string(::getpid()));
    const std::string out = dir ? std::string(dir) : scratch.string();
    struct Cleanup {
        std::filesystem::path path;
        // Runs on a failed ASSERT too, which returns early from the test. With an output folder
        // given by the environment the path is empty and nothing is removed. The error_code
        // overload keeps a failed removal from throwing out of the destructor.
        ~Cleanup() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } cleanup{dir ? std::filesystem::path() : scratch};
    std::string why;
    auto dialog = open();
    // "摇滚" is already in the store, so the first picture shows the taken-name error. The second,
    // with the keyboard gone and the rename look, shows the format error caused by the emoji.
    type(*dialog, "摇滚");
    advance(0.5);
    ASSERT_TRUE(kit::render::saveWindowPng(*window, out + "/songlist-name-taken.png", 1, &why)) << why;
    Keyboard::shared().hide();
    dialog->setStyle(1);
    type(*dialog, "我的收藏\U0001F600");
    advance(0.5);
    ASSERT_TRUE(kit::render::saveWindowPng(*window, out + "/songlist-name-format.png", 1, &why)) << why;
    EXPECT_GT(std::filesystem::file_size(out + "/songlist-name-format.png"), 0u);
}

} // namespace
