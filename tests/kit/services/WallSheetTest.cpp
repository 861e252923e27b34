/*
 * Tests the promotion wall and the authorization sheet with small objects that write down what
 * they hear. The wall fetches its entries from a local server, lays them out in pages through its
 * data source and reports loads and choices to its delegates. A second load is scripted, so its
 * failure can be timed on the test loop. The sheet test joins the QQ login client to the policy's
 * Ask answer, and pressing a button on the sheet decides the login.
 */
#include "ServicesFixture.h"

#include "devserver/Server.h"
#include "kit/services/AuthorizationSheet.h"
#include "kit/services/PromotionWall.h"
#include "kit/services/QQClient.h"
#include "kit/services/SocialPolicy.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Window.h"

namespace kit_services_test {
namespace {

// Plays data source, delegate and load delegate at once for a grid of two columns and six entries
// a page, which makes three rows a page.
class WallOwner : public kit::PromotionGridDataSource,
                  public kit::PromotionGridDelegate,
                  public kit::PromotionLoadDelegate {
public:
    std::vector<std::string> heard;
    int numberOfColumns(kit::PromotionGridView&) override { return 2; }
    int numberOfEntriesPerPage(kit::PromotionGridView&) override { return 6; }
    std::shared_ptr<kit::PromotionGridCell> cellForPosition(kit::PromotionGridView&, int, int) override {
        return std::make_shared<kit::PromotionGridCell>();
    }
    // The last page can have more cells than entries, so the index is checked before use. With
    // seven entries, index 6 gets tag 106 and cells 7 to 11 keep the tag they had.
    void fillCell(kit::PromotionGridView& grid, kit::PromotionGridCell& cell, int row, int column) override {
        const int index = grid.indexForPosition(row, column);
        if (index < int(grid.entries().size())) cell.setTag(100 + index);
    }
    double rowHeight(kit::PromotionGridView&) override { return 173; }
    void didSelectEntry(kit::PromotionGridView&, int index, const kit::Dictionary&) override {
        heard.push_back("chose " + std::to_string(index));
    }
    void loadDidFinish(kit::PromotionGridView&, int count) override { heard.push_back("loaded " + std::to_string(count)); }
    void loadDidFail(kit::PromotionGridView&, const kit::ServiceError&) override { heard.push_back("failed"); }
};

TEST_F(ServicesTest, PromotionWallLoadsPagesAndOpensTheChosenEntry) {
    devserver::Server server;
    ASSERT_TRUE(server.start(0));
    std::string body = R"({"entries":[)";
    for (int i = 0; i < 7; ++i)
        body += (i ? "," : "") + std::string(R"({"title":"应用)") + std::to_string(i) +
                R"(","ad_words":"好用","icon":"","url":"http://example.com/app/)" + std::to_string(i) + "\"}";
    // The eighth element is a string, not an entry. The count of seven below shows that it is
    // skipped without failing the load.
    body += R"(,"junk"]})";
    server.route("GET", kit::PromotionGridView::kEntriesPath,
                 [body](const devserver::Request&) { return devserver::Reply::text(body, "application/json"); });
    // The grid takes its host from the settings, so this has to happen before the request.
    kit::Config::current().setAllHosts(server.baseUrl());

    auto owner = std::make_shared<WallOwner>();
    auto grid = std::make_shared<kit::PromotionGridView>(kit::ui::Rect(14, 62, 890, 529), "5278d3cd1aae46284d7fcb08",
                                                         "", std::weak_ptr<kit::ui::ViewController>(), true);
    grid->setDataSource(owner);
    grid->setDelegate(owner);
    grid->setLoadDelegate(owner);
    grid->requestPromoterDataInBackground();
    ASSERT_TRUE(until([&] { return !owner->heard.empty(); }));
    EXPECT_EQ(owner->heard, std::vector<std::string>{"loaded 7"});
    ASSERT_EQ(grid->cells().size(), 12u); // two pages of six
    // Row 3 and column 1 with two columns give 3 * 2 + 1 = 7.
    EXPECT_EQ(grid->indexForPosition(3, 1), 7);
    const auto& second = grid->cells()[6]; // row 3, first of the second page
    EXPECT_EQ(second->row(), 3);
    // Pages lie side by side. The second starts at x = 890, the grid's width, a column is 890 / 2
    // = 445 wide, and row 3 is that page's top row, so y is 0.
    EXPECT_EQ(second->frame(), kit::ui::Rect(890, 0, 445, 173));
    EXPECT_EQ(second->tag(), 106);
    EXPECT_EQ(server.requests(kit::PromotionGridView::kEntriesPath).at(0).queryValue("appkey"), "5278d3cd1aae46284d7fcb08");

    grid->selectEntry(2);
    EXPECT_EQ(owner->heard.back(), "chose 2");
    EXPECT_EQ(kit::Application::shared().openedURLs().back(), "http://example.com/app/2");

    // A scripted load with no result and a delay of 41: nothing is heard after 40, and the failure
    // comes with one more.
    kit::PromotionGridView::setScriptedLoad(kit::PromotionGridView::ScriptedLoad{std::nullopt, 41});
    grid->requestPromoterDataInBackground();
    loop_->advance(40);
    EXPECT_EQ(owner->heard.back(), "chose 2");
    loop_->advance(1);
    EXPECT_EQ(owner->heard.back(), "failed");
}

class LoginWatcher : public kit::QQLoginDelegate {
public:
    std::vector<std::string> heard;
    void tencentDidLogin() override { heard.push_back("login"); }
    void tencentDidNotLogin(bool cancelled) override { heard.push_back(cancelled ? "cancel" : "fail"); }
};

// Button 1 approves and button 0 cancels. The same client asks twice, so an answered sheet must
// not stand in the way of the next.
TEST_F(ServicesTest, AuthorizationSheetAsksThePerson) {
    auto window = std::make_shared<kit::ui::Window>();
    window->makeKeyAndVisible();
    // Has to be in place before authorize(), as the sheet is looked for straight after that call,
    // with the loop not yet moved.
    kit::AuthorizationSheet::install();
    kit::SocialPolicy::shared().setAnswer(kit::SocialKit::QQ, kit::SocialAnswer::Ask);
    auto watcher = std::make_shared<LoginWatcher>();
    kit::QQLoginClient client("100467291", watcher);
    client.authorize({"get_user_info"});
    auto sheets = kit::AuthorizationSheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0]->title(), "QQ登录");
    sheets[0]->dismissWithClickedButtonIndex(1, false);
    loop_->settle();
    EXPECT_EQ(watcher->heard, std::vector<std::string>{"login"});

    client.authorize({"get_user_info"});
    kit::AuthorizationSheet::visibleSheets().at(0)->dismissWithClickedButtonIndex(0, false);
    loop_->settle();
    EXPECT_EQ(watcher->heard, (std::vector<std::string>{"login", "cancel"}));
}

} // namespace
} // namespace kit_services_test
