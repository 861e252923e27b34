#include "kit/base/FileIO.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using kit_base_test::TempDir;

TEST(FileIO, AtomicWriteReplacesTheFileAndLeavesNoTemporaries) {
    TempDir dir;
    auto path = dir.file("settings.plist");
    std::string error;
    ASSERT_TRUE(kit::writeFileAtomically(path, std::string_view("first"), &error)) << error;
    ASSERT_TRUE(kit::writeFileAtomically(path, kit::Data{'s', 'e', 'c', 'o', 'n', 'd'}, &error)) << error;
    EXPECT_EQ(kit::readTextFile(path), "second");
    EXPECT_EQ(kit::readFile(path), (kit::Data{'s', 'e', 'c', 'o', 'n', 'd'}));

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
    ASSERT_TRUE(kit::writeFileAtomically(path, std::string_view("y")));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(FileIO, FailureLeavesTheOldFileAndSaysWhy) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(kit::writeFileAtomically(dir.file("no/such/folder/file"), std::string_view("x"), &error));
    EXPECT_FALSE(error.empty());

    // A folder in the way of the rename: the write fails and the folder stays as it was.
    auto blocked = dir.file("blocked");
    std::filesystem::create_directory(blocked);
    std::filesystem::create_directory(blocked + "/inside");
    error.clear();
    EXPECT_FALSE(kit::writeFileAtomically(blocked, std::string_view("x"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(std::filesystem::is_directory(blocked + "/inside"));
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        (void)e, ++files;
    EXPECT_EQ(files, 1);
}

TEST(FileIO, MissingFileReadsAsNothing) {
    TempDir dir;
    EXPECT_FALSE(kit::readFile(dir.file("missing")).has_value());
    EXPECT_FALSE(kit::readFile(dir.path()).has_value());
    ASSERT_TRUE(kit::writeFileAtomically(dir.file("empty"), std::string_view()));
    EXPECT_EQ(kit::readFile(dir.file("empty")), kit::Data{});
}
