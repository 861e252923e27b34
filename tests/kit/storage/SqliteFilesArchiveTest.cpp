/*
 * Runs the SQLite wrapper, the file helpers and the value archive against real files under
 * kit::Home::documents(). The database tests write through bound parameters, then read back as row
 * maps, through a stepped statement or over a second connection. The file test switches the
 * free-space override on and off before it works on a small directory tree. The archive test turns
 * values into bytes and back, then feeds in what must be refused.
 */
#include "StorageFixture.h"

#include "kit/storage/Archive.h"
#include "kit/storage/Files.h"
#include "kit/storage/Sqlite.h"

namespace {

using kit_storage_test::StorageTest;
namespace sq = kit::sqlite;

TEST_F(StorageTest, SqliteBindsValuesAndReadsRowsWithoutNulls) {
    const std::string path = kit::Home::documents() + "/vv.db";
    // A zero-byte file is a valid empty SQLite database, so opening it succeeds and CREATE TABLE
    // fills it in.
    ASSERT_TRUE(kit::Files::createEmptyFile(path));
    sq::Database db(path);
    ASSERT_TRUE(db.isOpen()) << db.errorMessage();
    ASSERT_TRUE(db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, title TEXT, score REAL, pic BLOB)"));
    // Text that would break string-built SQL goes in as a value.
    const std::string tricky = "x'); DROP TABLE t; --";
    EXPECT_TRUE(
        db.execute("INSERT INTO t (title, score, pic) VALUES (?, ?, ?)", {tricky, 2.5, kit::Data{1, 2}}));
    // The INSERT names no id, so SQLite numbers the rows itself, starting from 1 in an empty
    // table.
    EXPECT_EQ(db.lastInsertRowId(), 1);
    EXPECT_TRUE(db.execute("INSERT INTO t (title, score, pic) VALUES (?, ?, ?)", {"歌", nullptr, nullptr}));

    auto rows = db.query("SELECT id, title, score FROM t WHERE id >= ? ORDER BY id", {1});
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    // query() hands every column back as text, so the integer 1 reads "1" and the real 2.5 reads
    // "2.5".
    EXPECT_EQ((*rows)[0], (sq::Row{{"id", "1"}, {"title", tricky}, {"score", "2.5"}}));
    EXPECT_EQ((*rows)[1], (sq::Row{{"id", "2"}, {"title", "歌"}})); // NULL score left out

    auto st = db.prepare("SELECT pic, score FROM t WHERE id = ?");
    // Parameters count from 1 but columns from 0, as in SQLite's own API: bindInt64(1, ...) fills
    // the only "?", and columnBlob(0) reads pic.
    ASSERT_TRUE(st.bindInt64(1, 1));
    ASSERT_EQ(st.step(), sq::StepResult::Row);
    EXPECT_EQ(st.columnBlob(0), (kit::Data{1, 2}));
    EXPECT_DOUBLE_EQ(st.columnDouble(1), 2.5);
    EXPECT_EQ(st.step(), sq::StepResult::Done);

    EXPECT_FALSE(db.execute("INSERT INTO missing VALUES (?)", {1}));
    EXPECT_NE(db.errorMessage().find("missing"), std::string::npos);
    EXPECT_FALSE(db.execute("SELECT ?", {})); // wrong parameter count is an error, not a guess
}

TEST_F(StorageTest, SqliteTransactionRollsBackUnlessCommitted) {
    sq::Database db(kit::Home::documents() + "/tx.db");
    ASSERT_TRUE(db.exec("CREATE TABLE t (v TEXT)"));
    {
        // The rollback happens when tx leaves scope, so the braces matter: the first transaction
        // must be over before the second one begins.
        auto tx = db.transaction();
        ASSERT_TRUE(tx.isActive());
        EXPECT_TRUE(db.execute("INSERT INTO t VALUES (?)", {"dropped"}));
    } // no commit: rolled back
    {
        auto tx = db.transaction();
        EXPECT_TRUE(db.execute("INSERT INTO t VALUES (?)", {"kept"}));
        EXPECT_TRUE(tx.commit());
    }
    // A second connection sees only what was committed to the file, whatever db itself still
    // holds.
    sq::Database reopened(kit::Home::documents() + "/tx.db");
    auto rows = reopened.query("SELECT v FROM t");
    ASSERT_TRUE(rows);
    EXPECT_EQ(*rows, (std::vector<sq::Row>{{{"v", "kept"}}}));
}

TEST_F(StorageTest, FilesOperationsAndFreeSpaceOverride) {
    auto real = kit::Files::space();
    ASSERT_TRUE(real);
    EXPECT_GT(real->total, 0u);

    kit::Files::overrideFreeSpace(1024);
    EXPECT_EQ(kit::Files::freeSpace(), 1024u);
    // Passing nullopt is itself an override, unlike clearFreeSpaceOverride(): both the free and
    // the total figure then read as unknown.
    kit::Files::overrideFreeSpace(std::nullopt); // "unreadable"
    EXPECT_EQ(kit::Files::freeSpace(), std::nullopt);
    EXPECT_EQ(kit::Files::totalSpace(), std::nullopt);
    kit::Files::clearFreeSpaceOverride();
    EXPECT_TRUE(kit::Files::freeSpace());
    kit::Files::overrideFreeSpace(5);
    kit::resetSharedInstances(); // a fresh test environment starts without the override
    // The real figure varies by machine, so the check can only rule out the overridden 5.
    EXPECT_NE(kit::Files::freeSpace(), 5u);

    const std::string dir = kit::Home::documents() + "/DownloadFinished/sub";
    EXPECT_TRUE(kit::Files::createDirectories(dir));
    const std::string a = dir + "/a.tmp", b = dir + "/a.mp4";
    EXPECT_TRUE(kit::Files::createEmptyFile(a));
    EXPECT_EQ(kit::Files::size(a), 0u);
    EXPECT_TRUE(kit::Files::move(a, b));
    EXPECT_FALSE(kit::Files::exists(a));
    // Creates the source again, so the second move fails because b is taken and not because a is
    // gone.
    EXPECT_TRUE(kit::Files::createEmptyFile(a));
    EXPECT_FALSE(kit::Files::move(a, b)); // never replaces what is there
    // A directory has no size here: the answer is nullopt, not 0 as for an empty file.
    EXPECT_EQ(kit::Files::size(dir), std::nullopt);
    EXPECT_TRUE(kit::Files::setExcludedFromBackup(b));
    // Removes the whole tree, so b goes with its grandparent directory.
    kit::Files::remove(kit::Home::documents() + "/DownloadFinished");
    kit::Files::remove(kit::Home::documents() + "/nothing-here"); // ignored
    EXPECT_FALSE(kit::Files::exists(b));
    EXPECT_FALSE(kit::Files::setExcludedFromBackup(b));
}

TEST_F(StorageTest, ArchiveKeepsValuesIncludingNullsAndRefusesObjects) {
    // The last case nests nulls, bytes and keys starting with "$", so stored data must not be
    // mistaken for the archive's own marks.
    const kit::Value cases[] = {
        kit::Value::null(),
        kit::Value("text"),
        kit::Value(-3),
        kit::Value(kit::Dictionary{{"list", kit::Array{1, nullptr, "二", 2.25, true}},
                                   {"$null", "a key like our marker"},
                                   {"inner", kit::Dictionary{{"empty", nullptr}, {"$$", kit::Data{9}}}}}),
    };
    for (auto& v : cases) {
        auto bytes = kit::archive(v);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(kit::unarchive(bytes), v);
    }
    std::string error;
    // One object inside an array fails the whole archive. Empty bytes are the sign of failure,
    // which is why even a null has to archive to something non-empty.
    EXPECT_TRUE(kit::archive(kit::Array{1, kit::Value(std::make_shared<int>(3))}, &error).empty());
    EXPECT_FALSE(error.empty());
    // Bad or empty input gives nullopt, which stays distinct from an archived null: that one comes
    // back as a null Value.
    EXPECT_EQ(kit::unarchive(kit::Data{'b', 'a', 'd'}), std::nullopt);
    EXPECT_EQ(kit::unarchive({}), std::nullopt);
}

} // namespace
