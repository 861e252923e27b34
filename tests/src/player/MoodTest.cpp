// Mood tags: the popup over the full-screen player, sized by the vocabulary in the user
// defaults, and the manager that sends a choice at once or keeps it in "mood.plist" until the
// app becomes active with a network.

#include "PlayerScreenFixture.h"

#include "tests/support/IdleWait.h"

#include "src/player/MoodManager.h"
#include "src/player/MoodSelectView.h"
#include "src/player/VideoPlayerBottomPanel.h"
#include "src/player/VideoPlayerViewController.h"

#include "kit/base/FileIO.h"
#include "kit/base/PropertyList.h"
#include "kit/storage/Files.h"
#include "kit/storage/UserDefaults.h"
#include "kit/ui/Button.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/TouchDriver.h"

namespace mood_test {

using namespace qelu;
using namespace kit::ui;
using kit::Value;
using player_test::PlayerScreenFixture;
using player_test::PlayerTest;

// ---- The manager

class MoodManagerTest : public PlayerTest {
protected:
    static std::shared_ptr<MoodManager> moods() { return MoodManager::sharedInstance(); }
    // Tests pass 0 to go offline and 2 to come back. Forcing the status changes what the manager
    // does on its next call; a test still calls uploadLocal() itself to start a drain.
    static void network(int status) { kit::Reachability::shared()->setForcedStatus(status); }
    // What the file holds: "moodId/flvid", oldest first; {"<none>"} when there is no file.
    static std::vector<std::string> queued() {
        auto entries = moods()->getLocalMood();
        if (!entries) return {"<none>"};
        std::vector<std::string> out;
        // Each entry must hold both keys, since the lookups are dereferenced unchecked. Ids are
        // turned into text, so a numeric 2 and a string "2" both read as "2/b"; tests that care
        // about the type look at the stored value itself.
        for (const auto& e : *entries)
            out.push_back(e.find("moodId")->stringWithObject().value_or("?") + "/" +
                          e.find("flvid")->stringWithObject().value_or("?"));
        return out;
    }
    // What the server received: "id/flvid".
    [[nodiscard]] std::vector<std::string> sent() const {
        std::vector<std::string> out;
        for (const auto& r : server_->requestsOfType("check_mood"))
            out.push_back(r.param("id").value_or("?") + "/" + r.param("flvid").value_or("?"));
        return out;
    }
    // Every request answered and its answer handled.
    bool untilIdle() {
        // The shared helper decides what counts as idle, while the fixture's own until() does the
        // waiting.
        return kit::testing::untilIdle(*env_, [this](const std::function<bool()>& p) { return until(p); });
    }
};

TEST_F(MoodManagerTest, OnlineAChoiceGoesOutAtOnceAndQueuesNothing) {
    moods()->uploadMood(Value(3), "1000");
    ASSERT_TRUE(untilIdle());
    EXPECT_EQ(sent(), std::vector<std::string>{"3/1000"});
    const auto request = server_->requestsOfType("check_mood").at(0);
    EXPECT_EQ(request.param("app_type"), "ipad");
    // sent() compares ids as text and would accept a string "3" too, so the raw parameter is
    // compared to prove that the number stayed a number.
    EXPECT_EQ(request.params->at("id"), Value(3)) << "the id goes back as the server gave it";
    EXPECT_EQ(queued(), std::vector<std::string>{"<none>"});
}

TEST_F(MoodManagerTest, OfflineChoicesWaitAndDrainOneAtATimeOldestFirst) {
    network(0);
    moods()->uploadMood(Value(1), "a");
    // A string id among numeric ones: the queue takes either kind.
    moods()->uploadMood(Value("2"), "b");
    moods()->uploadMood(Value(1), "a"); // the same choice again is a choice of its own
    EXPECT_EQ(queued(), (std::vector<std::string>{"1/a", "2/b", "1/a"}));
    // Read straight from disk, past the manager, so that the check covers what a later launch
    // would find.
    const auto stored = kit::plist::readFile(MoodManager::getAbsolutePath());
    ASSERT_TRUE(stored && stored->isArray());
    EXPECT_EQ(stored->at(0)->find("moodId")->integer(), 1) << "kept as the server gave it";
    moods()->uploadLocal(); // still offline: nothing
    EXPECT_TRUE(sent().empty());

    network(2);
    moods()->uploadLocal();
    // The flag is already up when uploadLocal() returns, before any reply. That is what lets the
    // second call below see a drain under way; without it the head of the queue would go out twice
    // and sent() would start with two "1/a".
    EXPECT_TRUE(moods()->isDraining());
    moods()->uploadLocal(); // a second becoming-active while the first entry is on its way
    ASSERT_TRUE(untilIdle());
    EXPECT_EQ(sent(), (std::vector<std::string>{"1/a", "2/b", "1/a"}));
    EXPECT_FALSE(kit::Files::exists(MoodManager::getAbsolutePath())) << "gone once empty";
}

TEST_F(MoodManagerTest, ALiveChoiceLostOnTheWayWaitsAServerRefusalIsDropped) {
    struct Case {
        const char* name;
        devserver::Fault fault;
        std::vector<std::string> queue;
    };
    // What decides is whether an answer arrived. A reset connection brings none, so the choice is
    // queued; an HTML page or a reply without its number is still an answer, so the choice is
    // dropped and no file appears.
    const Case cases[] = {
        {"transport", devserver::Fault::reset(), {"5/v"}},
        {"html page", devserver::Fault::htmlPage(), {"<none>"}},
        {"no num", devserver::Fault::missingNum(), {"<none>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a file, or the "5/v" left by the transport case would show up
        // in the next two.
        moods()->deleteLocalMoodFile();
        server_->setFaultForType("check_mood", c.fault);
        moods()->uploadMood(Value(5), "v");
        ASSERT_TRUE(untilIdle());
        EXPECT_EQ(queued(), c.queue);
    }
    // A queued entry that fails again stays first, once.
    server_->setFaultForType("check_mood", devserver::Fault::reset());
    moods()->deleteLocalMoodFile();
    // doSaveMood() writes to the queue without sending, which builds a backlog even while the
    // network is up.
    moods()->doSaveMood(Value(5), "v");
    moods()->doSaveMood(Value(6), "w");
    moods()->uploadLocal();
    ASSERT_TRUE(untilIdle());
    // The drain stops at the first failure and leaves the order alone. If a queued entry were
    // saved again the way a failed live choice is, the list would read 5/v, 6/w, 5/v.
    EXPECT_EQ(queued(), (std::vector<std::string>{"5/v", "6/w"}));
    EXPECT_FALSE(moods()->isDraining());

    server_->clearFaults();
    // The failed drain has ended, so it takes a new call to start over from "5/v".
    moods()->uploadLocal();
    ASSERT_TRUE(untilIdle());
    EXPECT_EQ(queued(), std::vector<std::string>{"<none>"});
}

TEST_F(MoodManagerTest, ALiveReplyRemovesNothingAndStartsTheDrain) {
    moods()->doSaveMood(Value(7), "q1");
    moods()->doSaveMood(Value(8), "q2");
    moods()->uploadMood(Value(9), "live");
    ASSERT_TRUE(untilIdle());
    // There is no uploadLocal() here: the live reply alone sets the drain going. If that reply
    // were taken for the answer to the queue's head, "7/q1" would be removed unsent and only
    // 9/live and 8/q2 would arrive.
    EXPECT_EQ(sent(), (std::vector<std::string>{"9/live", "7/q1", "8/q2"}));
    EXPECT_EQ(queued(), std::vector<std::string>{"<none>"});
}

TEST_F(MoodManagerTest, AQueueFileThatIsNoListIsLeftAloneAndSendsNothing) {
    kit::writeFileAtomically(MoodManager::getAbsolutePath(), std::string_view("not a property list"));
    network(0);
    // Offline, this choice would normally be appended to the queue. With an unreadable file it is
    // not stored, because saving it would overwrite the contents compared below.
    moods()->uploadMood(Value(1), "a");
    network(2);
    moods()->uploadLocal();
    ASSERT_TRUE(untilIdle());
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(kit::readTextFile(MoodManager::getAbsolutePath()), "not a property list");

    // Entries no request can carry are dropped; the rest go.
    kit::plist::writeFile(
        MoodManager::getAbsolutePath(),
        Value(kit::Array{Value("junk"), Value(kit::Dictionary{{"moodId", 2}, {"flvid", "b"}}),
                         Value(kit::Dictionary{{"flvid", "c"}})}));
    moods()->uploadLocal();
    ASSERT_TRUE(untilIdle());
    // The string comes first in the list and the entry without a moodId last, so a bad entry
    // neither blocks the ones behind it nor keeps the file alive.
    EXPECT_EQ(sent(), std::vector<std::string>{"2/b"});
    EXPECT_EQ(queued(), std::vector<std::string>{"<none>"});
}

// ---- The popup over the player

class MoodPopupTest : public PlayerScreenFixture {
protected:
    // Ids run on from firstId: six names from 41 get 41 to 46. A firstId other than 1 keeps a
    // mood's id distinct from its button's tag, which counts from 1.
    static kit::Array tags(const std::vector<std::string>& names, int firstId = 1) {
        kit::Array out;
        for (std::size_t i = 0; i < names.size(); ++i)
            out.push_back(kit::Dictionary{{"id", firstId + int(i)}, {"name", names[i]}});
        return out;
    }
    // n may be at most 14, the length of the table; a larger value would read past its end.
    static std::vector<std::string> twoCharNames(std::size_t n) {
        static const char* names[] = {"开心", "伤感", "激情", "安静", "怀旧", "浪漫", "励志",
                                      "甜蜜", "孤独", "治愈", "热血", "温暖", "放松", "思念"};
        return {std::begin(names), std::begin(names) + n};
    }
    // The mood button asks the server for the vocabulary on every press: the server answers
    // this one too, and answers still on their way land before it is put in place.
    void vocabulary(const kit::Array& list) {
        server_->withCatalogue([&](devserver::Catalogue& c) { c.extras["mood_tags"] = list; });
        ASSERT_TRUE(env_->settleNetwork());
        loop_->settle();
        kit::UserDefaults::standard().set("mood_tags", Value(list));
    }

    [[nodiscard]] Button& moodButton() const { return *player_->bottomPanel()->moodButton(); }
    std::shared_ptr<MoodSelectView> open() {
        // The mood button toggles, so a single tap on an open popup would only close it. The
        // result is null when the float view is not a mood popup, hence the callers' assertions.
        if (player_->openPopup() == VideoPlayerViewController::Popup::Mood) tap(moodButton()); // close first
        tap(moodButton());
        return std::dynamic_pointer_cast<MoodSelectView>(player_->floatView());
    }
    // The shown buttons: "tag:title@x,y,w" in tag order.
    static std::vector<std::string> shown(const MoodSelectView& popup) {
        // Hidden buttons are skipped, so this list can be shorter than buttons(). Coordinates are
        // cut to whole numbers.
        std::vector<std::string> out;
        for (const auto& b : popup.buttons()) {
            if (b->isHidden()) continue;
            const Rect f = b->frame();
            out.push_back(std::to_string(b->tag()) + ":" + b->titleForState(ControlStateNormal) + "@" +
                          std::to_string(int(f.x())) + "," + std::to_string(int(f.y())) + "," +
                          std::to_string(int(f.width())));
        }
        return out;
    }
    [[nodiscard]] double panelTop() const { return player_->bottomPanel()->frame().y(); }
};

TEST_F(MoodPopupTest, TheHeightFollowsTheVocabularyAndTheBottomStaysInThePanel) {
    enter(VideoSourceTop, 2);
    ASSERT_TRUE(untilPlaying());
    struct Case {
        std::size_t n;
        double height;
    };
    // The counts go down as well as up, so the popup has to shrink from 180 to 60 too. An empty
    // vocabulary still gets the smallest height, with no buttons.
    for (const Case c : {Case{2, 60}, Case{5, 120}, Case{8, 180}, Case{10, 180}, Case{0, 60}, Case{3, 60}}) {
        SCOPED_TRACE(c.n);
        vocabulary(tags(twoCharNames(c.n)));
        auto popup = open();
        ASSERT_TRUE(popup);
        EXPECT_EQ(popup->superview(), player_->view());
        EXPECT_EQ(popup->frame().height(), c.height);
        EXPECT_EQ(popup->bgView()->frame(), Rect(0, 0, MoodSelectView::kWidth, c.height));
        // It overlaps the control panel's time label and progress bar: nothing reads through.
        EXPECT_EQ(popup->bgView()->backgroundColor().alpha, 1.0);
        // The bottom edge is fixed and the popup grows upwards: at height 180 its top lies 130
        // above the panel's top.
        EXPECT_EQ(popup->frame().maxY(), panelTop() + 50);
        // The button's frame is relative to its own parent, so it is converted to the player's
        // view, where the popup's frame is measured, before the right edges are compared.
        const Rect button = moodButton().convertRectTo(moodButton().bounds(), player_->view().get());
        EXPECT_EQ(popup->frame().maxX(), button.maxX());
        const auto titles = shown(*popup);
        ASSERT_EQ(titles.size(), c.n);
        for (std::size_t i = 0; i < c.n; ++i)
            EXPECT_EQ(titles[i].substr(0, titles[i].find('@')),
                      std::to_string(i + 1) + ":" + twoCharNames(c.n)[i]);
    }
    // The last round left its popup open, which keeps the button highlighted.
    EXPECT_TRUE(moodButton().isHighlighted());
    tap(moodButton()); // the button again closes it
    EXPECT_EQ(player_->openPopup(), VideoPlayerViewController::Popup::None);
    EXPECT_FALSE(moodButton().isHighlighted());
}

TEST_F(MoodPopupTest, MoreThanTenMoodsAddARowOfTheirOwnButtonsOnce) {
    enter(VideoSourceTop, 2);
    ASSERT_TRUE(untilPlaying());
    auto names = twoCharNames(10);
    names.push_back("好心情");     // 3 characters: 81 wide
    names.push_back("有点小忧伤"); // 5: 106 wide
    vocabulary(tags(names));
    auto popup = open();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->frame().height(), 230);
    EXPECT_EQ(popup->frame().maxY(), panelTop() + 50);
    ASSERT_EQ(popup->buttons().size(), 12u);
    const auto first = shown(*popup);
    // Buttons in this row sit edge to edge: the eleventh starts at 20 and is 81 wide, so the
    // twelfth starts at 101.
    EXPECT_EQ(first[10], "11:好心情@20,160,81");
    EXPECT_EQ(first[11], "12:有点小忧伤@101,160,106");
    auto picture = [](const Button& b) { return b.backgroundImageForState(ControlStateNormal)->name(); };
    EXPECT_EQ(picture(*popup->buttons()[10]), "movie_tag2");
    EXPECT_EQ(picture(*popup->buttons()[11]), "movie_tag4");

    // Opened again with the same moods: nothing changes.
    popup = open();
    EXPECT_EQ(popup->frame().height(), 230);
    // Laying out the same twelve moods again must reuse the extra buttons and their row, not add a
    // second set.
    EXPECT_EQ(popup->buttons().size(), 12u);
    EXPECT_EQ(shown(*popup), first);
    shot("mood_popup_12.png");

    // Renamed and grown: every button shows the mood it sends; only the missing buttons are
    // made, a row added only where they wrap.
    names[0] = "狂喜";
    // A shorter title narrows its button to 65, which moves the reused twelfth button from 101 to
    // 85.
    names[10] = "好";
    names.push_back("四个字的"); // 92
    names.push_back("再来一个"); // 92
    // New ids from 100 leave the tags at 1 to 14: a tag is the position in the vocabulary, not the
    // mood's id.
    vocabulary(tags(names, 100));
    popup = open();
    ASSERT_EQ(popup->buttons().size(), 14u);
    EXPECT_EQ(popup->frame().height(), 280);
    EXPECT_EQ(popup->frame().maxY(), panelTop() + 50);
    const auto grown = shown(*popup);
    EXPECT_EQ(grown[0].substr(0, grown[0].find('@')), "1:狂喜");
    EXPECT_EQ(grown[10], "11:好@20,160,65");
    EXPECT_EQ(grown[11], "12:有点小忧伤@85,160,106");
    // 85 + 106 = 191, and this button ends at 283. The next would end at 375, so it wraps and adds
    // 50 to the height, from 230 to 280.
    EXPECT_EQ(grown[12], "13:四个字的@191,160,92");
    EXPECT_EQ(grown[13], "14:再来一个@10,210,92") << "past the width: a row of its own";

    // Shrunk: the rows and buttons past its end go.
    vocabulary(tags(twoCharNames(4)));
    popup = open();
    EXPECT_EQ(popup->frame().height(), 120);
    EXPECT_EQ(shown(*popup).size(), 4u);
}

TEST_F(MoodPopupTest, AChoiceSendsThatMoodForThePlayingMVAndDisablesTheButton) {
    vocabulary(tags(twoCharNames(6), 41));
    enter(VideoSourceTop, 2);
    ASSERT_TRUE(untilPlaying());
    auto popup = open();
    ASSERT_TRUE(popup);
    shot("mood_popup_6.png");
    // A vocabulary that shrank while the popup was open: a button past its end does nothing.
    vocabulary(tags(twoCharNames(2), 41));
    // The vocabulary is consulted at the moment of the tap: index 3 lies past a list of two, so
    // the popup stays and the mood button remains enabled.
    tap(*popup->buttons()[3]);
    EXPECT_EQ(popup->superview(), player_->view());
    EXPECT_TRUE(moodButton().isUserInteractionEnabled());

    vocabulary(tags(twoCharNames(6), 41));
    // The same popup works again once the list is long enough, without being reopened. Index 3
    // gives id 41 + 3 = 44.
    tap(*popup->buttons()[3]);

    // The local pointer keeps the popup alive after it leaves the screen, so its cleared delegate
    // can still be checked.
    EXPECT_EQ(popup->superview(), nullptr);
    EXPECT_EQ(popup->delegate(), nullptr);
    EXPECT_EQ(player_->openPopup(), VideoPlayerViewController::Popup::None);
    EXPECT_FALSE(moodButton().isUserInteractionEnabled());
    EXPECT_EQ(pictureOf(moodButton()), "movie_btn_tag_disable");
    auto huds = ProgressHUD::allHUDsForView(*player_->view());
    ASSERT_FALSE(huds.empty());
    EXPECT_EQ(huds.back()->labelText(), "心情选取完成");
    const auto ids = eventIds();
    // Exactly one event: the tap that did nothing must not have been counted.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "moodTagSelected"), 1);
    // The screen changes above are checked straight after the tap, but the request reaches the
    // server later and has to be waited for.
    ASSERT_TRUE(until([&] { return !server_->requestsOfType("check_mood").empty(); }));
    const auto sent = server_->requestsOfType("check_mood").at(0);
    EXPECT_EQ(sent.param("id"), "44") << "the fourth mood";
    EXPECT_EQ(sent.param("flvid"), mv(0).flvid);
}

} // namespace mood_test
