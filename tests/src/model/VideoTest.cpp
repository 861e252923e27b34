/*
 * Checks the way of a video from server reply to download record and back to a playable file.
 * Replies are turned into Video objects whose fields hold text or nothing, a DownloadItem is made
 * from such a Video, and a record or its attributes give a Video with a local file URL. The id
 * names the file on disk, so the id rules and the path and URL helpers are tested here too. The
 * record tests run on a manual clock, so the creation date can be compared exactly.
 */
#include "src/model/Video.h"
#include "src/model/DownloadItem.h"
#include "src/model/VideoId.h"

#include "kit/runtime/RunLoop.h"

#include <gtest/gtest.h>

using kit::Value;
using qelu::Video;

namespace {

// One server value and the text it must become. An expected nullopt means the field stays unset,
// which is different from an empty string.
struct FieldCase {
    const char* name;
    Value value;
    std::optional<std::string> expected;
};

// One server value into the "title" slot and the same into "flvid": the rule is the same
// for every key, so the kinds are tabled once.
TEST(VideoTest, ServerValuesBecomeTextOrNil) {
    const FieldCase cases[] = {
        {"text", "晴天", "晴天"},
        {"empty text", "", ""},
        {"integer", 123, "123"},
        {"negative", -7, "-7"},
        {"double", 197.5, "197.5"},
        {"whole double", 3.0, "3"},
        {"true", true, "1"},
        {"false", false, "0"},
        {"null marker", Value::null(), std::nullopt},
        {"array", kit::Array{Value(1)}, std::nullopt},
        {"dictionary", kit::Dictionary{{"a", 1}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The test sends each value through two keys, so a conversion that treats the id
        // differently from other text would show.
        auto v = Video::videoWithDictionary(kit::Dictionary{{"title", c.value}, {"flvid", c.value}});
        ASSERT_TRUE(v);
        EXPECT_EQ(v->title, c.expected);
        EXPECT_EQ(v->flvid, c.expected);
    }
}

TEST(VideoTest, EveryKeyLandsInItsField) {
    kit::Dictionary d;
    // Each key gets a value that contains its own name, such as "v:bpic". Two fields swapped in
    // the mapping then fail with the key in the message, which equal values would hide.
    const char* keys[] = {"bpic",
                          "chk_yn",
                          "cid",
                          "cname",
                          "comment_num",
                          "duration",
                          "flvid",
                          "introduce",
                          "mpic",
                          "opera_id",
                          "pic",
                          "tags",
                          "times",
                          "title",
                          "user_id",
                          "videotype",
                          "rtipad_filesize",
                          "vga_filesize",
                          "singer",
                          "web_url",
                          "style",
                          "history_time",
                          "url",
                          "type"};
    for (const char* k : keys)
        d[k] = std::string("v:") + k;
    // These two keys are sent on purpose, and the fields of the same name must stay unset: the
    // reply is not their source.
    d["textid"] = "not read";
    d["isLike"] = "like";
    auto v = Video::videoWithDictionary(d);
    ASSERT_TRUE(v);
    // Pairs each member with its key. Most names match, but "web_url" goes to Web_url and
    // "history_time" to historyTime.
    const std::pair<const qelu::Text*, const char*> fields[] = {
        {&v->bpic, "bpic"},
        {&v->chk_yn, "chk_yn"},
        {&v->cid, "cid"},
        {&v->cname, "cname"},
        {&v->comment_num, "comment_num"},
        {&v->duration, "duration"},
        {&v->flvid, "flvid"},
        {&v->introduce, "introduce"},
        {&v->mpic, "mpic"},
        {&v->opera_id, "opera_id"},
        {&v->pic, "pic"},
        {&v->tags, "tags"},
        {&v->times, "times"},
        {&v->title, "title"},
        {&v->user_id, "user_id"},
        {&v->videotype, "videotype"},
        {&v->rtipad_filesize, "rtipad_filesize"},
        {&v->vga_filesize, "vga_filesize"},
        {&v->singer, "singer"},
        {&v->Web_url, "web_url"},
        {&v->style, "style"},
        {&v->historyTime, "history_time"},
        {&v->url, "url"},
        {&v->type, "type"},
    };
    for (auto [field, key] : fields)
        EXPECT_EQ(*field, std::string("v:") + key) << key;
    EXPECT_FALSE(v->textid);
    EXPECT_FALSE(v->isLike);
    EXPECT_FALSE(v->playURL);
    EXPECT_FALSE(v->isSelected);

    auto empty = Video::videoWithDictionary(kit::Dictionary{});
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->flvid);
    EXPECT_FALSE(empty->Web_url);
}

// Seven entries with three dictionaries give three videos in the order sent, unlike song lists,
// which come back reversed.
TEST(VideoTest, ArraysKeepOrderAndSkipWhatIsNotADictionary) {
    Value list = kit::Array{kit::Dictionary{{"flvid", 1}},
                            Value::null(),
                            "junk",
                            7,
                            kit::Dictionary{{"flvid", "2"}},
                            kit::Array{},
                            kit::Dictionary{{"flvid", 3}}};
    auto videos = Video::videosWithDictionary(list);
    ASSERT_EQ(videos.size(), 3u);
    EXPECT_EQ(videos[0]->flvid, "1");
    EXPECT_EQ(videos[1]->flvid, "2");
    EXPECT_EQ(videos[2]->flvid, "3");

    EXPECT_TRUE(Video::videosWithDictionary(nullptr).empty());
    EXPECT_TRUE(Video::videosWithDictionary(Value::null()).empty());
    EXPECT_TRUE(Video::videosWithDictionary(Value(kit::Array{})).empty());
    // A single dictionary is not treated as an array of one.
    EXPECT_TRUE(Video::videosWithDictionary(Value(kit::Dictionary{{"flvid", 1}})).empty());

    EXPECT_FALSE(Video::videoWithDictionary(Value("not a dictionary")));
    EXPECT_FALSE(Video::videoWithDictionary(Value::null()));
    // Only the kind of value matters here: an empty dictionary makes a Video with nothing set,
    // while text and null make none.
    EXPECT_TRUE(Video::videoWithDictionary(Value(kit::Dictionary{})));
}

TEST(VideoIdTest, OnlyPlainIdsAreSafe) {
    // Letters, digits, "_" and "-" pass, up to and including kMaxVideoIdLength characters. The
    // entry with the zero byte gives its length of 4 explicitly. Without it the string would end
    // at "12", which is an accepted id.
    const std::pair<std::string, bool> cases[] = {
        {"123", true},
        {"0", true},
        {"abc_DEF-9", true},
        {std::string(qelu::kMaxVideoIdLength, '7'), true},
        {std::string(qelu::kMaxVideoIdLength + 1, '7'), false},
        {"", false},
        {".", false},
        {"..", false},
        {"../x", false},
        {"a/b", false},
        {"/etc", false},
        {"a\\b", false},
        {"12.mp4", false},
        {"%2e%2e", false},
        {"12 34", false},
        {"12\t", false},
        {"12\n", false},
        {std::string("12\0x", 4), false},
        {"12?src=1", false},
        {"12#x", false},
        {"12&a=b", false},
        {"视频", false},
    };
    for (const auto& [id, safe] : cases) {
        EXPECT_EQ(qelu::isSafeVideoId(id), safe) << '"' << id << '"';
        // A path must exist exactly when the id is accepted, so the two functions cannot drift
        // apart.
        EXPECT_EQ(qelu::videoFilePath("/home/Documents/DownloadFinished", id).has_value(), safe) << id;
    }
    EXPECT_EQ(qelu::videoFilePath("/d/DownloadFinished", "123"), "/d/DownloadFinished/123.mp4");
}

// A blank becomes %20 and a literal percent sign %25, so "%y" in a folder name is not read as an
// escape. The slashes stay as separators.
TEST(VideoIdTest, FileUrlsEscapeTheFolder) {
    EXPECT_EQ(qelu::fileURLWithPath("/tmp/a b/DownloadFinished/12.mp4"),
              "file:///tmp/a%20b/DownloadFinished/12.mp4");
    EXPECT_EQ(qelu::fileURLWithPath("/x/%y/1.mp4"), "file:///x/%25y/1.mp4");
}

class DownloadRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests keep the clock at hand so they can move it. The run loop shares the same
        // object and sees the change.
        clock_ = std::make_shared<kit::ManualClock>(1700000000.0);
        kit::RunLoop::setMain(std::make_shared<kit::RunLoop>(clock_));
    }
    void TearDown() override { kit::RunLoop::setMain(nullptr); }
    std::shared_ptr<kit::ManualClock> clock_;
};

TEST_F(DownloadRecordTest, ARecordPlaysTheLocalFileWhateverItsState) {
    qelu::DownloadItem record;
    record.flvid = "4711";
    record.cid = "9";
    record.textid = "t1";
    record.duration = "215000";
    record.pic = "http://p/1.jpg";
    record.title = "晴天";
    record.url = "http://site/v/4711.html";
    record.singer = "not taken";
    // A paused download still gets its local URL. Building the Video does not depend on the state.
    record.state = qelu::DownloadState::PausedByUser;
    auto v = Video::videoWithManagedObject(record, "/h/Documents/DownloadFinished");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->playURL, "file:///h/Documents/DownloadFinished/4711.mp4");
    EXPECT_EQ(v->flvid, "4711");
    // The record has one picture, which fills both bpic and pic.
    EXPECT_EQ(v->bpic, "http://p/1.jpg");
    EXPECT_EQ(v->pic, "http://p/1.jpg");
    EXPECT_EQ(v->cid, "9");
    EXPECT_EQ(v->textid, "t1");
    EXPECT_EQ(v->duration, "215000");
    EXPECT_EQ(v->title, "晴天");
    // The url of a record is the web page, so it goes to Web_url. The address to play comes from
    // the folder and the id.
    EXPECT_EQ(v->Web_url, "http://site/v/4711.html");
    EXPECT_FALSE(v->singer);

    // The same from the attributes by name, numbers turned to text.
    kit::Dictionary attrs{
        {"flvid", 4711}, {"cid", 9},  {"pic", "http://p/1.jpg"}, {"url", Value::null()}, {"title", "晴天"},
        {"singer", "x"}, {"state", 2}};
    // The attributes follow the same rules as the record: the number 4711 becomes the file name
    // 4711.mp4, and the null url leaves Web_url unset.
    auto w = Video::videoWithManagedObject(attrs, "/f");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->playURL, "file:///f/4711.mp4");
    EXPECT_EQ(w->cid, "9");
    EXPECT_EQ(w->bpic, "http://p/1.jpg");
    EXPECT_FALSE(w->Web_url);
    EXPECT_FALSE(w->singer);
}

// Both ways in, the record and the attributes, must refuse an id that cannot serve as a file name.
// They return no Video at all, not one that lacks its playURL.
TEST_F(DownloadRecordTest, UnsafeRecordIdsBuildNoPath) {
    for (const char* id : {"../x", "a/b", "", ".."}) {
        qelu::DownloadItem record;
        record.flvid = id;
        EXPECT_FALSE(Video::videoWithManagedObject(record, "/f")) << id;
        EXPECT_FALSE(Video::videoWithManagedObject(kit::Dictionary{{"flvid", id}}, "/f")) << id;
    }
    // An id that was never set and one that is an array, which has no text form, are refused in
    // the same way.
    EXPECT_FALSE(Video::videoWithManagedObject(qelu::DownloadItem{}, "/f"));
    EXPECT_FALSE(Video::videoWithManagedObject(kit::Dictionary{{"flvid", kit::Array{}}}, "/f"));
}

TEST_F(DownloadRecordTest, ANewItemIsWaitingIncompleteAndEmpty) {
    auto v = Video::videoWithDictionary(kit::Dictionary{{"flvid", 88},
                                                        {"cid", "5"},
                                                        {"pic", "p"},
                                                        {"title", "t"},
                                                        {"singer", "s"},
                                                        {"duration", 1000},
                                                        {"web_url", "w"},
                                                        {"bpic", "not taken"}});
    // Set by hand, since videoWithDictionary does not fill textid from the reply.
    v->textid = "tx";
    // The clock moves after the Video is made, so the date checked below must be the time the item
    // itself was constructed.
    clock_->set(1700000123.5);
    qelu::DownloadItem item(*v, 0);
    EXPECT_EQ(item.state, qelu::DownloadState::Waiting);
    EXPECT_EQ(static_cast<int>(item.state), 4);
    EXPECT_EQ(item.status, "未完成");
    EXPECT_EQ(item.progress, 0);
    EXPECT_EQ(item.size, 0);
    EXPECT_EQ(item.type, 0);
    EXPECT_EQ(item.date.seconds, 1700000123.5);
    EXPECT_EQ(item.flvid, "88");
    EXPECT_EQ(item.cid, "5");
    EXPECT_EQ(item.pic, "p");
    EXPECT_EQ(item.textid, "tx");
    EXPECT_EQ(item.title, "t");
    EXPECT_EQ(item.singer, "s");
    EXPECT_EQ(item.duration, "1000");
    // The item takes its url from Web_url, the reverse of the mapping used when a record is turned
    // back into a Video.
    EXPECT_EQ(item.url, "w");
    // The second constructor argument is stored as the type, so 0 and 3 come back unchanged.
    EXPECT_EQ(qelu::DownloadItem(*v, 3).type, 3);

    // The record round-trips into a playable Video.
    auto back = Video::videoWithManagedObject(item, "/f");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->playURL, "file:///f/88.mp4");
    EXPECT_EQ(back->Web_url, "w");
}

TEST(DownloadStateTest, KeepsTheSystemsValues) {
    using S = qelu::DownloadState;
    // The numbers are pinned because a state can also travel as a plain number, like the 2 in the
    // attributes above. Reordering the enumerators would change what such a number means.
    EXPECT_EQ(int(S::Downloading), 1);
    EXPECT_EQ(int(S::Finished), 2);
    EXPECT_EQ(int(S::PausedByUser), 3);
    EXPECT_EQ(int(S::Waiting), 4);
    EXPECT_EQ(int(S::PausedBySystem), 5);
    // EXPECT_STREQ compares the characters, where EXPECT_EQ on C strings would compare addresses.
    EXPECT_STREQ(qelu::kDownloadStatusComplete, "已完成");
}

} // namespace
