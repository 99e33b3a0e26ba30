// Whole-file rewrites: replaced whole, or left as they were with the reason reported.
#include "book/atomic_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "app/data_root.h"
#include "store_fixture.h"

namespace korvalo {
namespace {

using namespace korvalo::testing;
namespace fs = std::filesystem;

bool onlyEntryIs(const fs::path& folder, const fs::path& name) {
    int count = 0;
    for (auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() != name) return false;
        ++count;
    }
    return count == 1;
}

TEST(AtomicFile, ReplacesContentAndKeepsPermissions) {
    TempFolder temp;
    const fs::path file = temp.path() / "book.txt";
    ASSERT_TRUE(writeWholeFileAtomically(file, std::string("a\0b", 3)));
    EXPECT_EQ(readBytes(file), std::string("a\0b", 3));
#ifdef _WIN32
    // Windows files take their access rights from the folder; there are no modes to keep.
    ASSERT_TRUE(writeWholeFileAtomically(file, "new"));
    EXPECT_EQ(readBytes(file), "new");
#else
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(writeWholeFileAtomically(file, "new"));
    EXPECT_EQ(readBytes(file), "new");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
#endif
    EXPECT_TRUE(onlyEntryIs(temp.path(), "book.txt"));
}

TEST(AtomicFile, FailuresLeaveEverythingAsItWas) {
    TempFolder temp;
    std::string error;
    // The target is a folder.
    fs::create_directory(temp.path() / "dir");
    writeBytes(temp.path() / "dir" / "inner", "keep");
    EXPECT_FALSE(writeWholeFileAtomically(temp.path() / "dir", "x", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readBytes(temp.path() / "dir" / "inner"), "keep");
    EXPECT_TRUE(onlyEntryIs(temp.path(), "dir"));
    // The parent is a file.
    error.clear();
    writeBytes(temp.path() / "parent", "p");
    EXPECT_FALSE(writeWholeFileAtomically(temp.path() / "parent" / "child", "x", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readBytes(temp.path() / "parent"), "p");
}

TEST(AtomicFile, ReadsMissingAsEmptyAndFoldersAsFailures) {
    TempFolder temp;
    FileRead missing = readWholeFile(temp.path() / "none");
    EXPECT_TRUE(missing.ok);
    EXPECT_TRUE(missing.bytes.empty());
    FileRead folder = readWholeFile(temp.path());
    EXPECT_FALSE(folder.ok);
    EXPECT_FALSE(folder.error.empty());
}

TEST(DataRoot, ShujuBesideTheProgramUnlessOverridden) {
    TempFolder temp;
    const fs::path root = prepareDataRoot(temp.path(), nullptr);
    EXPECT_EQ(root, temp.path() / "shuju");
    EXPECT_TRUE(fs::is_directory(root));
    writeBytes(root / "kept", "1");
    EXPECT_EQ(prepareDataRoot(temp.path(), ""), root);  // existing: nothing is created anew
    EXPECT_EQ(readBytes(root / "kept"), "1");

    const fs::path other = temp.path() / "a" / "b";
#ifdef _WIN32
    const std::u8string setting = other.u8string();
    EXPECT_EQ(prepareDataRoot(temp.path(), reinterpret_cast<const char*>(setting.c_str())), other);
#else
    EXPECT_EQ(prepareDataRoot(temp.path(), other.c_str()), other);
#endif
    EXPECT_TRUE(fs::is_directory(other));
}

}  // namespace
}  // namespace korvalo
