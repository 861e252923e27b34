/*
 * Checks how song lists are built from loosely typed replies: from one dictionary, from an array
 * of them, or as the default list of a stored user. The fixture installs a run loop on a manual
 * clock fixed at kNow, so a timestamp that falls back to the current time can be compared exactly.
 * Each test passes kit values to the SongList factories and reads the fields back, where text
 * without a usable value stays unset.
 */
#include "src/model/SongList.h"

#include "kit/runtime/RunLoop.h"

#include <gtest/gtest.h>

using kit::Value;
using qelu::SongList;

namespace {

constexpr double kNow = 1700000000.0;

class SongListTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::RunLoop::setMain(std::make_shared<kit::RunLoop>(std::make_shared<kit::ManualClock>(kNow)));
    }
    void TearDown() override { kit::RunLoop::setMain(nullptr); }
};

TEST_F(SongListTest, MissingOrUnusableValuesTakeTheDefaults) {
    struct Case {
        const char* name;
        std::optional<Value> value; // nullopt: key missing
        bool isShare;
        int num;
        double timestamp;
    };
    // Each value goes into all three keys at once. Missing keys, null and containers give the
    // defaults (shared, 10, now), while a real zero is kept. The double 12.75 is cut to 12 for num
    // but stays whole as a timestamp, " 42abc" reads as 42, and "YES" is true as a flag yet 0 as a
    // number.
    const Case cases[] = {
        {"missing", std::nullopt, true, 10, kNow},
        {"null", Value::null(), true, 10, kNow},
        {"array", kit::Array{Value(1)}, true, 10, kNow},
        {"dictionary", kit::Dictionary{}, true, 10, kNow},
        {"zero", 0, false, 0, 0},
        {"number", 3, true, 3, 3},
        {"double", 12.75, true, 12, 12.75},
        {"true", true, true, 1, 1},
        {"text number", "3", true, 3, 3},
        {"text leading number", " 42abc", true, 42, 42},
        {"text without digits", "abc", false, 0, 0},
        {"text zero", "0", false, 0, 0},
        {"text yes", "YES", true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::Dictionary d{{"id", "7"}};
        if (c.value) {
            d["is_share"] = *c.value;
            d["num"] = *c.value;
            d["timestamp"] = *c.value;
        }
        auto list = SongList::songlist(d);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->isShare, c.isShare);
        EXPECT_EQ(list->num, c.num);
        EXPECT_EQ(list->timestamp, c.timestamp);
    }
}

TEST_F(SongListTest, TextFieldsHoldTheTextFormOfTheReply) {
    auto list = SongList::songlist(kit::Dictionary{{"id", -1},
                                                   {"songlist_name", "我的最爱"},
                                                   {"user_id", 1234567},
                                                   {"nickname", Value::null()},
                                                   {"timestamp", 1699999999.5}});
    ASSERT_TRUE(list);
    // The number -1 becomes the text "-1", which is the id of the default list.
    EXPECT_EQ(list->songlistId, SongList::kDefaultListId);
    EXPECT_EQ(list->name, "我的最爱");
    EXPECT_EQ(list->owner, "1234567");
    EXPECT_FALSE(list->ownerNick);
    EXPECT_EQ(list->timestamp, 1699999999.5);

    auto bare = SongList::songlist(kit::Dictionary{});
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->songlistId);
    EXPECT_FALSE(bare->name);
    // An empty dictionary still makes a list, but a value that is not a dictionary makes none.
    EXPECT_FALSE(SongList::songlist(Value("x")));
}

// A, B, C come back as C, B, A, and the null and the 5 leave no gaps. A lone dictionary is not
// taken for an array of one.
TEST_F(SongListTest, ListsComeInReverseOrderSkippingNonDictionaries) {
    Value array = kit::Array{kit::Dictionary{{"id", "A"}}, Value::null(), kit::Dictionary{{"id", "B"}}, 5,
                             kit::Dictionary{{"id", "C"}}};
    auto lists = SongList::songlists(array);
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[0]->songlistId, "C");
    EXPECT_EQ(lists[1]->songlistId, "B");
    EXPECT_EQ(lists[2]->songlistId, "A");
    EXPECT_TRUE(SongList::songlists(nullptr).empty());
    EXPECT_TRUE(SongList::songlists(Value(kit::Dictionary{{"id", "A"}})).empty());
}

TEST_F(SongListTest, TheDefaultListIsZeroedAndOwnedByTheStoredUser) {
    const std::pair<const char*, std::optional<Value>> cases[] = {
        {"text id", Value("u42")},
        {"numeric id", Value(42)},
        {"unset", std::nullopt},
    };
    for (const auto& [name, stored] : cases) {
        SCOPED_TRACE(name);
        // A null pointer stands for no stored user, and the owner then stays unset.
        auto list = SongList::defaultSonglist(stored ? &*stored : nullptr);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->songlistId, "-1");
        EXPECT_EQ(list->owner, stored ? stored->stringWithObject() : std::nullopt);
        // These zeros differ from the defaults for missing keys, which are 10, shared and the
        // current time.
        EXPECT_EQ(list->num, 0);
        EXPECT_FALSE(list->isShare);
        EXPECT_EQ(list->timestamp, 0);
        EXPECT_FALSE(list->name);
        EXPECT_FALSE(list->ownerNick);
    }
}

} // namespace
