// The record store and the list over it: what survives a reopen, what is refused, files that
// are not ours, and the order and change reports of the shared controller.

#include "tests/src/offline/OfflineFixture.h"

#include "kit/storage/Home.h"
#include "kit/storage/Sqlite.h"

namespace offline_test {
namespace {

using kit::Value;
using qelu::DownloadRecordStore;
using qelu::FetchedResultsChangeType;
using qelu::IndexPath;

// Works on a store of its own at a separate path, not the shared one the engine uses. Values go in
// both through the inserted item and through setValueForKey, and the reopened store has to show
// both kinds.
TEST_F(OfflineTest, RecordsSurviveAReopenWithEveryAttribute) {
    const std::string path = kit::Home::documents() + "/records.sqlite";
    DownloadItem i = item(0);
    i.date = kit::Date{1234.5};
    i.pic = "http://127.0.0.1/p.png";
    i.url = "http://127.0.0.1/v/1";
    i.type = 7;
    {
        // The inner block ends this store before the path is opened again, so the later checks
        // read what reached the disk.
        DownloadRecordStore s(path);
        ASSERT_TRUE(s.isPersistent());
        auto r = s.insertObject(i);
        ASSERT_TRUE(r);
        EXPECT_FALSE(s.insertObject(i)) << "one record per video id";
        EXPECT_TRUE(s.setValueForKey(r, "progress", Value(0.5)));
        // Text is accepted for a numeric attribute and converted: "2048" reads back as 2048.0
        // after the reopen.
        EXPECT_TRUE(s.setValueForKey(r, "size", Value("2048")));
        EXPECT_TRUE(s.setValueForKey(r, "state", Value(3)));
        // No value clears an optional attribute, and the cleared state must survive the reopen as
        // well.
        EXPECT_TRUE(s.setValueForKey(r, "duration", std::nullopt));
        // Refused: the id names the files; unknown names; states that don't exist.
        EXPECT_FALSE(s.setValueForKey(r, "flvid", Value("../x")));
        EXPECT_FALSE(s.setValueForKey(r, "colour", Value("red")));
        EXPECT_FALSE(s.setValueForKey(r, "state", Value(9)));
        // A refused value leaves the old one in place: progress still reads 0.5 below.
        EXPECT_FALSE(s.setValueForKey(r, "progress", Value(kit::Array{})));
        ASSERT_TRUE(s.save());
        EXPECT_FALSE(s.hasChanges());
    }
    DownloadRecordStore again(path);
    auto got = again.record(*i.flvid);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->title, i.title);
    EXPECT_EQ(got->singer, i.singer);
    EXPECT_EQ(got->cid, i.cid);
    EXPECT_EQ(got->textid, i.textid);
    EXPECT_EQ(got->pic, i.pic);
    EXPECT_EQ(got->url, i.url);
    EXPECT_EQ(got->status, "未完成");
    EXPECT_EQ(got->date.seconds, 1234.5);
    EXPECT_EQ(got->type, 7);
    EXPECT_EQ(got->progress, 0.5);
    EXPECT_EQ(got->size, 2048.0);
    EXPECT_EQ(got->state, DownloadState::PausedByUser);
    EXPECT_FALSE(got->duration);

    // A deletion reaches the file too.
    again.remove(*i.flvid);
    // The next line opens the path afresh while this store is still alive, so the removal must
    // have been saved to be seen there.
    again.save();
    EXPECT_TRUE(DownloadRecordStore(path).records().empty());
}

// Files that aren't ours, or are of a newer version, are reported and never changed; the engine
// still works, with its records in memory.
TEST_F(OfflineTest, AStoreThatCannotBeOpenedIsReportedAndLeftAlone) {
    const std::string docs = kit::Home::documents();
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    // Each maker leaves a complete file behind: the Database objects go out of scope when their
    // lambda returns, before the bytes are read for comparison.
    const std::vector<Case> cases = {
        {"not a database",
         [](const std::string& p) { kit::writeFileAtomically(p, std::string_view("somebody's records")); }},
        {"a newer schema",
         [](const std::string& p) {
             kit::sqlite::Database db(p);
             db.exec("CREATE TABLE download_item (flvid TEXT, extra BLOB); PRAGMA user_version = 9");
         }},
        {"another program's database",
         [](const std::string& p) {
             kit::sqlite::Database db(p);
             db.exec("CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('keep me')");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = docs + "/" + DownloadRecordStore::kFileName;
        // The previous case's file has to go first, otherwise the SQLite makers would open that
        // one instead of creating their own.
        kit::Files::remove(path);
        c.make(path);
        const auto before = kit::readFile(path);
        ASSERT_TRUE(before);

        // The relaunch drops the shared store, so the next access opens the planted file from
        // scratch.
        killAndRelaunch();
        EXPECT_FALSE(store().isPersistent());
        EXPECT_FALSE(store().openProblem().empty());
        // A whole round of insert, download, delete and save follows, giving the store every usual
        // occasion to write to the file it must leave alone.
        queue(item(0));
        ASSERT_TRUE(untilState(id(0), DownloadState::Finished));
        dm_->deleteAllDownloadItemWithArray(store().objects());
        dm_->saveContext();
        EXPECT_EQ(kit::readFile(path), before);
        // filesIn counts direct entries only, so each folder counts as one whatever it holds. A
        // journal or a replacement database beside the file would make it four.
        EXPECT_EQ(filesIn(docs), std::size_t(3)) << "the file and the two download folders, nothing beside";
    }
}

// Turns each callback into a line of text in order of arrival, so comparing one vector checks the
// content and the sequence of a report together. A row is written section.row and a missing path
// as "-", as in "delete X 1.0>-".
struct ChangeLog : qelu::FetchedResultsControllerDelegate {
    std::vector<std::string> lines;
    void controllerWillChangeContent(qelu::FetchedResultsController&) override { lines.push_back("will"); }
    void controllerDidChangeObject(qelu::FetchedResultsController&, const DownloadRecordRef& r,
                                   std::optional<IndexPath> from, FetchedResultsChangeType type,
                                   std::optional<IndexPath> to) override {
        auto at = [](const std::optional<IndexPath>& p) {
            return p ? std::to_string(p->section) + "." + std::to_string(p->row) : std::string("-");
        };
        // Indexed by the enum's numeric value, which starts at 1 for an insert; the blank entry
        // fills slot 0. The order here must follow the enum.
        static const char* names[] = {"", "insert", "delete", "move", "update"};
        lines.push_back(std::string(names[int(type)]) + " " + *r->flvid() + " " + at(from) + ">" + at(to));
    }
    void controllerDidChangeSection(qelu::FetchedResultsController&, int section,
                                    FetchedResultsChangeType type) override {
        lines.push_back(std::string(type == FetchedResultsChangeType::Insert ? "+" : "-") + "section " +
                        std::to_string(section));
    }
    void controllerDidChangeContent(qelu::FetchedResultsController&) override { lines.push_back("did"); }
};

TEST_F(OfflineTest, TheSharedListShowsUnfinishedFirstOldestFirstAndReportsChanges) {
    auto list = dm_->fetchedResultsController();
    auto log = std::make_shared<ChangeLog>();
    list->setDelegate(log);
    const std::string a = id(0), b = id(1), c = id(2);
    // Inserted with dates 30, 10, 20, so the order a, b, c checked below can only come from
    // sorting.
    for (const auto& [i, date] : {std::pair{2, 30.0}, std::pair{0, 10.0}, std::pair{1, 20.0}}) {
        DownloadItem it = item(std::size_t(i));
        it.date = kit::Date{date};
        it.state = DownloadState::PausedByUser;
        it.status = qelu::kDownloadStatusIncomplete;
        store().insertObject(it);
    }
    store().save();
    ASSERT_EQ(list->sections().size(), 1u);
    EXPECT_EQ(list->objectAtIndexPath({0, 0})->flvid(), a);
    EXPECT_EQ(list->objectAtIndexPath({0, 2})->flvid(), c);
    // Paths past the last section or row give an empty result.
    EXPECT_FALSE(list->objectAtIndexPath({1, 0}));
    EXPECT_FALSE(list->objectAtIndexPath({0, 3}));

    log->lines.clear();
    // Status changes along with state because the section names checked below are the status
    // texts.
    store().update(record(b), [](DownloadItem& i) {
        i.state = DownloadState::Finished;
        i.status = qelu::kDownloadStatusComplete;
    });
    store().save();
    ASSERT_EQ(list->sections().size(), 2u);
    EXPECT_EQ(list->sections()[0].name, "未完成");
    EXPECT_EQ(list->sections()[1].name, "已完成");
    // Before the save the rows are a 0.0, b 0.1, c 0.2. When b leaves for the new section, c
    // closes the gap at 0.1. Old positions refer to the list before the save and new ones to the
    // list after it, and the section is announced before any row moves into it.
    EXPECT_EQ(log->lines, (std::vector<std::string>{"will", "+section 1", "move " + c + " 0.2>0.1",
                                                    "move " + b + " 0.1>1.0", "did"}));

    log->lines.clear();
    // The engine call saves by itself, so the report arrives without a save here. Progress affects
    // neither section nor order, hence an update in place.
    dm_->updateDownloadItemWithNSManagedObject(record(a), Value(0.25), "progress");
    EXPECT_EQ(log->lines, (std::vector<std::string>{"will", "update " + a + " 0.0>0.0", "did"}));
    log->lines.clear();
    store().save(); // nothing changed: nothing to report
    EXPECT_TRUE(log->lines.empty());

    // Row 1.0 is b, the only finished record, so its section disappears with it and is reported
    // first.
    dm_->deleteDownloadItem({1, 0});
    EXPECT_FALSE(record(b));
    EXPECT_EQ(log->lines, (std::vector<std::string>{"will", "-section 1", "delete " + b + " 1.0>-", "did"}));
}

} // namespace
} // namespace offline_test
