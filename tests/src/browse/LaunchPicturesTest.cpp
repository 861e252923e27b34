/*
 * Tests which launch pictures are kept, fetched and shown over several launches in one home. A
 * launch shows what earlier launches left ready, while its own answer is stored for later: under
 * "userInfo" when nothing is current, under "userInfo_1" when it differs from the current one. So
 * the tests set the server's answer first, launch, wait until the pictures are cached, and launch
 * again to see them. The rating prompt follows the last picture, or comes at once when there is
 * none.
 */
#include "tests/src/browse/LaunchFixture.h"

#include "tests/support/GuidesSeen.h"

#include "devserver/Catalogue.h"

#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"

using kit::Value;
using qelu::ImageLaucher;
using qelu::StorageTools;

namespace {

class LaunchPicturesTest : public launch_test::LaunchTest {
protected:
    void SetUp() override {
        LaunchTest::SetUp();
        // Only the launch pictures come and go here.
        test_support::markGuidesSeen();
    }
    // The server's next answers: pictures by name ("/pic/<name>_b.png") or whole URLs.
    void serve(std::vector<std::string> pics) {
        // Replaces the whole "start_pic" entry, so nothing of an earlier serve() or serveData()
        // remains. Call it before launch(), which sends the request.
        server_->withCatalogue([&](devserver::Catalogue& c) {
            kit::Array list;
            for (auto& p : pics)
                list.push_back(Value(p));
            c.extras["start_pic"] = kit::Dictionary{{"pics", Value(std::move(list))}};
        });
    }
    void serveData(Value data) {
        // Sets the answer's "data" directly, for shapes that a list of names can't express: nulls,
        // numbers, or something that is no list.
        server_->withCatalogue([&](devserver::Catalogue& c) {
            c.extras["start_pic"] = kit::Dictionary{{"data", std::move(data)}};
        });
    }
    [[nodiscard]] std::string pictureURL(const std::string& name) const {
        return server_->baseUrl() + "/pic/" + name + "_b.png";
    }
    // The "pic" URLs of a kept answer.
    [[nodiscard]] static std::vector<std::string> kept(const char* key) {
        // A missing key, a missing "result" or a "data" that is no list gives an empty vector.
        // Entries without a text "pic" are skipped, so the size can be below the number of
        // entries; the order stays, as the tests compare whole lists.
        std::vector<std::string> out;
        auto v = StorageTools::valueForKey(key);
        const Value* result = v ? v->find("result") : nullptr;
        const Value* data = result ? result->find("data") : nullptr;
        if (data && data->isArray())
            for (const Value& e : *data->array())
                if (const Value* pic = e.find("pic"); pic && pic->isString()) out.push_back(*pic->string());
        return out;
    }
    bool untilCached(const std::vector<std::string>& urls) {
        // An empty list counts as cached at once, so check what kept() returns where that matters.
        return until([&] {
            for (const auto& u : urls)
                if (!kit::ImageCache::shared()->imageFromCache(u)) return false;
            return true;
        });
    }
    [[nodiscard]] bool showing() const {
        auto view = root->imageLaucher()->view();
        // A launcher view that still exists but has been taken out of the root's view counts as
        // not showing.
        return view && view->superviewPtr() == root->view().get();
    }
};

TEST_F(LaunchPicturesTest, AFirstLaunchKeepsTheAnswerFetchesItsPicturesAndChecksTheRatingAtOnce) {
    // Must be set before the launch, because the rating check runs within it and puts the count
    // back to 0.
    StorageTools::saveValueWithKey("start_times", Value(20));
    launch();
    EXPECT_FALSE(showing());
    EXPECT_EQ(boxes(), 1u) << "nothing to show: the rating prompt's turn at once";
    EXPECT_EQ(StorageTools::valueForKey("start_times"), Value(0));
    // launch() wrote "yes" just before building the root, so "no" proves that this launch changed
    // it.
    EXPECT_EQ(StorageTools::stringForKey("isfirstMv"), "no");

    const auto r = server_->requestsOfType("get_start_pic");
    ASSERT_EQ(r.size(), 1u);
    ASSERT_TRUE(r.front().params);
    EXPECT_EQ(r.front().path, "/api/api.mv.php");
    EXPECT_TRUE(r.front().signatureValid);
    EXPECT_EQ(kit::stringAt(*r.front().params, "app_type"), "ipad");

    auto answer = StorageTools::valueForKey("userInfo");
    ASSERT_TRUE(answer && answer->isDictionary());
    EXPECT_EQ(kit::stringAt(*answer->dictionary(), "protocol"), "start_pic");
    EXPECT_TRUE(kit::stringAt(*answer->dictionary(), "finalUrl"));
    std::vector<std::string> urls;
    // Without a serve() call the answer names the first three videos of the catalogue, in order.
    for (std::size_t i = 0; i < 3; ++i)
        urls.push_back(pictureURL(server_->catalogue().mvs.at(i).flvid));
    EXPECT_EQ(kept("userInfo"), urls);
    EXPECT_FALSE(StorageTools::valueForKey("userInfo_1"));
    EXPECT_TRUE(untilCached(urls));
}

TEST_F(LaunchPicturesTest, ALaterLaunchShowsEachPictureForTwoSecondsThenTheRatingCheck) {
    launch();
    ASSERT_TRUE(untilCached(kept("userInfo")));
    // Set only after the first launch, which has nothing to show and would use up the count in its
    // own rating check.
    StorageTools::saveValueWithKey("start_times", Value(20));
    launch();
    ASSERT_TRUE(showing());
    auto launcher = root->imageLaucher();
    EXPECT_TRUE(onTop(launcher->view()));
    EXPECT_EQ(launcher->view()->frame(), kit::ui::Rect(0, 0, 1024, 768));
    ASSERT_EQ(launcher->arrayList().size(), 3u);
    EXPECT_EQ(boxes(), 0u);
    // Each round takes two seconds: the picture is checked at its start and halfway through its
    // fade. Picture 1, for example, stands from second 2 to 4 and is sampled at 3; after second 6
    // the view must be gone.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(launcher->index(), i);
        EXPECT_EQ(launcher->imageView()->image(), launcher->arrayList()[std::size_t(i)]);
        if (i == 1) shot("launch-picture.png");
        wait(1);
        const double opacity = launcher->imageView()->layer().presentationOpacity(1);
        EXPECT_GT(opacity, 0.05);
        EXPECT_LT(opacity, 0.95) << "fading";
        // The count isn't cleared after the first launch, so zero here also shows that a launch
        // without pictures sends no "showHaoping".
        EXPECT_EQ(haoping, 0);
        wait(1);
    }
    EXPECT_FALSE(showing());
    EXPECT_EQ(haoping, 1);
    EXPECT_EQ(boxes(), 1u) << "then the rating prompt";
    EXPECT_EQ(StorageTools::valueForKey("start_times"), Value(0));
}

TEST_F(LaunchPicturesTest, AChangedAnswerWaitsAndShowsOnlyOnceAllItsPicturesAreCached) {
    launch();
    const auto first = kept("userInfo");
    ASSERT_TRUE(untilCached(first));

    // The server changes its pictures: they wait, and come at the launch after.
    serve({"launch_autumn", "launch_river"});
    launch();
    EXPECT_TRUE(showing()) << "the current answer still shows";
    const std::vector<std::string> second{pictureURL("launch_autumn"), pictureURL("launch_river")};
    EXPECT_EQ(kept("userInfo"), first);
    EXPECT_EQ(kept("userInfo_1"), second);
    ASSERT_TRUE(untilCached(second));
    // Three pictures at two seconds each take 6 seconds; the seventh lets the show end before the
    // next launch.
    wait(7);

    launch();
    ASSERT_TRUE(showing());
    EXPECT_EQ(root->imageLaucher()->arrayList().size(), 2u);
    // The waiting answer has become the current one. The server still sends the same answer, so
    // nothing new waits behind it.
    EXPECT_EQ(kept("userInfo"), second);
    EXPECT_FALSE(StorageTools::valueForKey("userInfo_1"));
    wait(5);

    // A newer answer whose picture never arrives: both are dropped at the next launch and
    // nothing shows; that launch's answer becomes the current one.
    const std::string missing = server_->baseUrl() + "/pic/nothing-here.jpg";
    serve({missing});
    launch();
    EXPECT_EQ(kept("userInfo_1"), std::vector<std::string>{missing});
    // The two older pictures still show at this launch, for 4 seconds.
    wait(5);
    // The request must have been made and finished before the next launch, so that the picture is
    // truly absent and not just late.
    ASSERT_TRUE(until([&] { return server_->requests("/pic/nothing-here.jpg").size() >= 1; }));
    ASSERT_TRUE(env_->settleNetwork());
    haoping = 0;
    launch();
    EXPECT_FALSE(showing());
    // With both answers dropped, this one is stored as on a first launch, directly under
    // "userInfo" although its picture can't be had.
    EXPECT_EQ(kept("userInfo"), std::vector<std::string>{missing}) << "the answer of this launch";
    EXPECT_FALSE(StorageTools::valueForKey("userInfo_1"));
}

TEST_F(LaunchPicturesTest, AnswersWithNothingToShowAreKeptButNeverShown) {
    struct Case {
        const char* name;
        Value data;
    };
    const std::string good = server_->baseUrl() + "/pic/launch_spring_b.png";
    // In the third case a good picture stands beside a bare string: one bad entry keeps the whole
    // answer from showing.
    const Case cases[] = {
        {"empty list", kit::Array{}},
        {"not a list", Value("launch_spring")},
        {"an entry that is not a dictionary",
         kit::Array{Value(good), Value(kit::Dictionary{{"pic", Value(good)}})}},
        {"a picture that is not text", kit::Array{Value(kit::Dictionary{{"pic", Value(7)}})}},
        {"no picture", kit::Array{Value(kit::Dictionary{{"title", Value("春")}})}},
        {"a picture that is not on the web",
         kit::Array{Value(kit::Dictionary{{"pic", Value("file:///etc/passwd")}})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the case's answer would be compared with the previous case's and could
        // land under "userInfo_1".
        StorageTools::removeValueForKey("userInfo");
        StorageTools::removeValueForKey("userInfo_1");
        serveData(c.data);
        launch();
        EXPECT_TRUE(StorageTools::valueForKey("userInfo")) << "kept";
        ASSERT_TRUE(env_->settleNetwork());
        haoping = 0;
        const std::size_t boxesBefore = boxes();
        StorageTools::saveValueWithKey("start_times", Value(20));
        // The second launch is the one that would show the kept answer.
        launch();
        EXPECT_FALSE(showing());
        EXPECT_EQ(boxes(), boxesBefore + 1) << "the rating check runs at once";
    }
    EXPECT_TRUE(server_->requests("/etc/passwd").empty());
}

TEST_F(LaunchPicturesTest, AnAnswerWithNullsIsKeptWithoutThemAndStillEqualsItselfNextTime) {
    kit::Array data;
    for (const char* name : {"launch_spring", "launch_stage"})
        data.push_back(Value(kit::Dictionary{{"pic", Value(pictureURL(name))}, {"title", Value()}}));
    // A null entry beside the null titles, so nulls are tested both in the list and inside its
    // dictionaries.
    data.push_back(Value());
    serveData(Value(std::move(data)));
    launch();
    auto stored = StorageTools::valueForKey("userInfo");
    ASSERT_TRUE(stored);
    // Normalizing the stored answer again changes nothing, so the nulls were removed before it was
    // saved.
    EXPECT_EQ(*stored, ImageLaucher::normalized(*stored));
    EXPECT_EQ(kept("userInfo").size(), 2u);
    ASSERT_TRUE(untilCached(kept("userInfo")));

    launch();
    EXPECT_TRUE(showing());
    // The server sends the nulls again, so the new answer equals the stored one only if it is
    // compared in its normalized form.
    EXPECT_FALSE(StorageTools::valueForKey("userInfo_1")) << "the same answer again is not a new one";
}

TEST_F(LaunchPicturesTest, AFailedRequestChangesNothing) {
    launch();
    const auto before = StorageTools::valueForKey("userInfo");
    // The request is still answered, but with a web page, so launch() can finish its wait while
    // there is no usable answer to store.
    server_->setFaultForType("get_start_pic", devserver::Fault::htmlPage());
    launch();
    EXPECT_EQ(StorageTools::valueForKey("userInfo"), before);
    EXPECT_FALSE(StorageTools::valueForKey("userInfo_1"));
}

} // namespace
