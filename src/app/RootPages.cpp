/*
 * Creates the root's page controllers and passes the root's refresh on to the home page.
 */
#include "src/app/RootPages.h"

#include "src/browse/CategoryViewController.h"
#include "src/browse/RecommendViewController.h"
#include "src/browse/TopViewController.h"
#include "src/player/RandomWatchViewController.h"

namespace qelu {

std::vector<std::shared_ptr<kit::ui::ViewController>> makeRootPages() {
    std::vector<std::shared_ptr<kit::ui::ViewController>> pages;
    // Position is the page index: the root treats 0 as home and wraps at kRootPageCount, so a page
    // added here needs that constant raised too.
    pages.push_back(std::make_shared<RecommendViewController>());
    pages.push_back(std::make_shared<TopViewController>());
    pages.push_back(std::make_shared<CategoryViewController>());
    pages.push_back(std::make_shared<RandomWatchViewController>());
    return pages;
}

void freshPageData(kit::ui::ViewController& page) {
    if (auto* home = dynamic_cast<RecommendViewController*>(&page)) home->freshData();
}

} // namespace qelu
