/*
 * Exercises file reading and writing against real temporary folders: atomic replacement,
 * permissions, failures, and what happens when a link or a pipe sits where a store's file should
 * be. The tests look at the folder afterwards as well as at the return value, because a failed or
 * finished write must leave no temporary behind. Reads return an optional, which keeps a missing
 * file apart from an empty one.
 */
#include "kit/base/FileIO.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using kit_base_test::TempDir;

TEST(FileIO, AtomicWriteReplacesTheFileAndLeavesNoTemporaries) {
    TempDir dir;
    auto path = dir.file("settings.plist");
    std::string error;
    ASSERT_TRUE(kit::writeFileAtomically(path, std::string_view("first"), &error)) << error;
    ASSERT_TRUE(kit::writeFileAtomically(path, kit::Data{'s', 'e', 'c', 'o', 'n', 'd'}, &error)) << error;
    EXPECT_EQ(kit::readTextFile(path), "second");
    EXPECT_EQ(kit::readFile(path), (kit::Data{'s', 'e', 'c', 'o', 'n', 'd'}));

    // Counts all entries in the folder: a leftover temporary would make it two.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        (void)e, ++files;
    EXPECT_EQ(files, 1);
}

TEST(FileIO, ModeIsApplied) {
    TempDir dir;
    auto path = dir.file("secret");
    ASSERT_TRUE(kit::writeFileAtomically(path, std::string_view("x"), nullptr, 0600));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The mode comes from this call, not from the file being replaced: without one the 0600 file
    // becomes 0644. A caller that wants a private file must pass the mode on every write.
    ASSERT_TRUE(kit::writeFileAtomically(path, std::string_view("y")));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(FileIO, FailureLeavesTheOldFileAndSaysWhy) {
    TempDir dir;
    std::string error;
    // Missing parent folders are not created.
    EXPECT_FALSE(kit::writeFileAtomically(dir.file("no/such/folder/file"), std::string_view("x"), &error));
    EXPECT_FALSE(error.empty());

    // A folder in the way of the rename: the write fails and the folder stays as it was.
    auto blocked = dir.file("blocked");
    std::filesystem::create_directory(blocked);
    std::filesystem::create_directory(blocked + "/inside");
    // Cleared so the check below sees the message of this failure and not the earlier one.
    error.clear();
    EXPECT_FALSE(kit::writeFileAtomically(blocked, std::string_view("x"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(std::filesystem::is_directory(blocked + "/inside"));
    // The iterator does not go into subfolders, so "blocked" is the single entry expected and a
    // stray temporary would be a second.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        (void)e, ++files;
    EXPECT_EQ(files, 1);
}

TEST(FileIO, MissingFileReadsAsNothing) {
    TempDir dir;
    EXPECT_FALSE(kit::readFile(dir.file("missing")).has_value());
    // A folder reads as nothing too, while the empty file below reads as present with no bytes.
    EXPECT_FALSE(kit::readFile(dir.path()).has_value());
    ASSERT_TRUE(kit::writeFileAtomically(dir.file("empty"), std::string_view()));
    EXPECT_EQ(kit::readFile(dir.file("empty")), kit::Data{});
}

// What a write does when something else lies in place of a store's file: a write never goes
// through a link out of the home, never blocks on a pipe, and a store never writes more than
// it would read back.
TEST(FileIO, StoreWritesReplaceALinkOrPipeAndNeverWriteThroughIt) {
    TempDir dir, elsewhere;
    const std::string outside = elsewhere.file("outside");
    ASSERT_TRUE(kit::writeFileAtomically(outside, std::string_view("theirs")));
    // A null left means the write must refuse and leave the planted link or pipe where it is.
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> write;
        const char* left; // what the store's path holds afterwards ("" for nothing)
    };
    const Case cases[] = {
        {"atomic store write",
         [](const std::string& p) { return kit::writeStoreFile(p, std::string_view("ours")); }, "ours"},
        {"new file for writing",
         [](const std::string& p) {
             const int fd = kit::openOwnFileForWriting(p, false);
             const bool ok = fd >= 0 && ::write(fd, "ours", 4) == 4;
             if (fd >= 0) ::close(fd);
             return ok;
         },
         "ours"},
        {"append", [](const std::string& p) { return kit::appendToOwnFile(p, "ours"); }, nullptr},
    };
    for (const auto& c : cases) {
        // The dangling link points at a file that does not exist, which a write through it would
        // create. The pipe has no reader, so an ordinary blocking open for writing would hang the
        // test.
        for (const char* kind : {"link", "dangling link", "pipe"}) {
            SCOPED_TRACE(std::string(c.name) + " over a " + kind);
            const std::string path = dir.file("store");
            // Removes the link itself, not its target. The path must be free, because mkfifo and
            // symlink fail on an existing name.
            std::filesystem::remove(path);
            // As a std::string, == compares the text and not two pointers.
            const std::string k = kind;
            const int planted =
                k == "pipe"
                    ? ::mkfifo(path.c_str(), 0600)
                    : ::symlink((k == "link" ? outside : elsewhere.file("new")).c_str(), path.c_str());
            ASSERT_EQ(planted, 0);
            EXPECT_EQ(c.write(path), c.left != nullptr);
            struct stat st {};
            // lstat looks at the link itself; stat would follow it and report the outside file as
            // a regular one.
            ASSERT_EQ(::lstat(path.c_str(), &st), 0);
            if (c.left) {
                EXPECT_TRUE(S_ISREG(st.st_mode));
                EXPECT_EQ(kit::readTextFile(path), c.left);
            } else {
                EXPECT_FALSE(S_ISREG(st.st_mode)) << "appending never replaces what is there";
            }
            EXPECT_EQ(kit::readTextFile(outside), "theirs");
            EXPECT_FALSE(std::filesystem::exists(elsewhere.file("new")));
        }
    }
    std::string error;
    // One byte over the bound is refused with a message that names the bound, and no file appears.
    EXPECT_FALSE(kit::writeStoreFile(dir.file("big"), std::string(kit::kStoreSizeBound + 1, 'x'), &error));
    EXPECT_NE(error.find("bound"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("big")));
}
