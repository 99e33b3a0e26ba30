// Whole-file rewrites: replaced whole, or left as they were with the reason reported.
#include "book/atomic_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "book/data_root.h"
#include "store_fixture.h"

namespace korvalo {
namespace {

using namespace korvalo::testing;
namespace fs = std::filesystem;

// True only when the folder holds exactly one entry with this name. An empty folder, or any other
// entry such as a leftover temporary copy, makes it false.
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
    // The embedded zero byte checks that content is written by its length, not cut off as a C
    // string.
    ASSERT_TRUE(writeWholeFileAtomically(file, std::string("a\0b", 3)));
    EXPECT_EQ(readBytes(file), std::string("a\0b", 3));
#ifdef _WIN32
    // Windows files take their access rights from the folder; there are no modes to keep.
    ASSERT_TRUE(writeWholeFileAtomically(file, "new"));
    EXPECT_EQ(readBytes(file), "new");
#else
    // Owner read/write only, which is not a default mode, so the check below shows the rewritten
    // file took the old file's mode.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(writeWholeFileAtomically(file, "new"));
    EXPECT_EQ(readBytes(file), "new");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
#endif
    // No temporary copy is left beside the book after either write.
    EXPECT_TRUE(onlyEntryIs(temp.path(), "book.txt"));
}

TEST(AtomicFile, FailuresLeaveEverythingAsItWas) {
    TempFolder temp;
    std::string error;
    // The target is a folder.
    fs::create_directory(temp.path() / "dir");
    writeBytes(temp.path() / "dir" / "inner", "keep");
    // Writing over a folder fails with an error text; the folder's contents stay, and no temporary
    // file is left beside it.
    EXPECT_FALSE(writeWholeFileAtomically(temp.path() / "dir", "x", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readBytes(temp.path() / "dir" / "inner"), "keep");
    EXPECT_TRUE(onlyEntryIs(temp.path(), "dir"));
    // The parent is a file.
    error.clear();
    writeBytes(temp.path() / "parent", "p");
    // A file standing where the parent folder should be also fails, and that file keeps its bytes.
    EXPECT_FALSE(writeWholeFileAtomically(temp.path() / "parent" / "child", "x", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readBytes(temp.path() / "parent"), "p");
}

TEST(AtomicFile, ReadsMissingAsEmptyAndFoldersAsFailures) {
    TempFolder temp;
    // A missing file reads as success with no bytes, while a folder reads as a failure carrying an
    // error text.
    FileRead missing = readWholeFile(temp.path() / "none");
    EXPECT_TRUE(missing.ok);
    EXPECT_TRUE(missing.bytes.empty());
    FileRead folder = readWholeFile(temp.path());
    EXPECT_FALSE(folder.ok);
    EXPECT_FALSE(folder.error.empty());
}

#ifndef _WIN32
// A process id that no live process has: a child that has ended and been reaped.
pid_t endedProcess() {
    pid_t child = fork();
    // The child exits at once; once waitpid has reaped it, its pid belongs to no live process.
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

TEST(AtomicFile, LeftoversOfEndedWritersGoWhenTheFileIsNextWritten) {
    TempFolder temp;
    const fs::path file = temp.path() / U("关键词.txt");
    const pid_t ended = endedProcess();
    pid_t alive = fork();
    // This child blocks in pause and so stands for a live writer until it is killed at the end of
    // the test.
    if (alive == 0) {
        pause();
        _exit(0);
    }
    auto name = [&](const std::string& owner) {
        return U(("." + std::string("关键词.txt") + ".tmp-" + owner).c_str());
    };
    const fs::path leftover = name(std::to_string(ended) + "-42");
    const std::vector<fs::path> kept = {
        name(std::to_string(alive) + "-7"),     // a live writer's
        name(std::to_string(getpid()) + "-9"),  // this process's (another thread's)
        name("x-1"),                            // not a name this writer gives
        U((".other.txt.tmp-" + std::to_string(ended) + "-1").c_str()),  // another file's
    };
    writeBytes(temp.path() / leftover, std::string(4096, 'x'));
    for (const fs::path& k : kept) writeBytes(temp.path() / k, "keep");

    ASSERT_TRUE(writeWholeFileAtomically(file, "new"));
    EXPECT_FALSE(fs::exists(temp.path() / leftover));
    for (const fs::path& k : kept) EXPECT_EQ(readBytes(temp.path() / k), "keep") << k;
    EXPECT_EQ(readBytes(file), "new");
    // The paused child is killed and reaped, so no process outlives the test.
    kill(alive, SIGKILL);
    waitpid(alive, nullptr, 0);
}
#endif

TEST(DataRoot, ShujuBesideTheProgramUnlessOverridden) {
    TempFolder temp;
    // With no setting, the root is "shuju" beside the given program folder, and it is created.
    const fs::path root = prepareDataRoot(temp.path(), nullptr);
    EXPECT_EQ(root, temp.path() / "shuju");
    EXPECT_TRUE(fs::is_directory(root));
    writeBytes(root / "kept", "1");
    // An empty setting is treated like no setting and returns the same existing root, leaving its
    // contents untouched.
    EXPECT_EQ(prepareDataRoot(temp.path(), ""), root);  // existing: nothing is created anew
    EXPECT_EQ(readBytes(root / "kept"), "1");

    const fs::path other = temp.path() / "a" / "b";
#ifdef _WIN32
    // On Windows, the path's UTF-8 bytes are passed as the setting.
    const std::u8string setting = other.u8string();
    EXPECT_EQ(prepareDataRoot(temp.path(), reinterpret_cast<const char*>(setting.c_str())), other);
#else
    EXPECT_EQ(prepareDataRoot(temp.path(), other.c_str()), other);
#endif
    EXPECT_TRUE(fs::is_directory(other));
}

// A program unpacked where its user may not write: the book cannot go beside it. (Made here by
// a program "folder" that is a file, which stops even an administrator.)
TEST(DataRoot, AnUnwritableProgramFolderOffersTheUsersOwnFolder) {
    // Each case fixes whether the program folder is writable, whether a setting is given, whether
    // the user folder already holds a book, and the answer to the offer. It also gives the
    // expected offer count and the expected root.
    struct Case {
        const char* name;
        bool programFolderWritable;
        bool setting;        // KORVALO_DATA_DIR set
        bool userBookThere;  // the user's folder holds a book from an earlier start
        bool accept;         // the answer to the offer
        bool expectOffer;
        bool expectUserFolder;
    };
    const Case cases[] = {
        {"writable", true, false, false, false, false, false},
        {"accepted", false, false, false, true, true, true},
        {"declined", false, false, false, false, true, false},
        {"chosen before", false, false, true, false, false, true},
        {"setting wins", false, true, false, true, false, false},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        fs::path program = temp.path() / U("程序");
        if (c.programFolderWritable) {
            fs::create_directory(program);
        } else {
            // With "Program Files" as a plain file, no folder can be made under it, so the program
            // folder stays unwritable.
            writeBytes(temp.path() / "Program Files", "not a folder");
            program = temp.path() / "Program Files" / "Korvalo";
        }
        const fs::path user = temp.path() / U("用户") / "Korvalo" / "shuju";
        if (c.userBookThere) fs::create_directories(user);
        const fs::path set = temp.path() / "set";
        const std::u8string setting = set.u8string();

        int offers = 0;
        fs::path offeredFrom, offeredTo;
        // The offer callback receives the would-be root beside the program and the user folder.
        // Its answer decides between them, and it is never called when a setting is given or the
        // user folder already exists.
        const fs::path root = chooseDataRoot(
            program, c.setting ? reinterpret_cast<const char*>(setting.c_str()) : nullptr, user,
            [&](const fs::path& from, const fs::path& to) {
                ++offers;
                offeredFrom = from;
                offeredTo = to;
                return c.accept;
            });
        EXPECT_EQ(offers, c.expectOffer ? 1 : 0) << c.name;
        if (c.expectOffer) {
            EXPECT_EQ(offeredFrom, program / "shuju") << c.name;
            EXPECT_EQ(offeredTo, user) << c.name;
        }
        // The setting wins over everything; otherwise the user folder when expected; otherwise
        // "shuju" beside the program.
        const fs::path expected = c.setting ? set : c.expectUserFolder ? user : program / "shuju";
        EXPECT_EQ(root, expected) << c.name;
        // The root accepts new files exactly when the program folder was writable, a setting was
        // given, or the user folder was chosen. The declined case ends on an unwritable root.
        EXPECT_EQ(canCreateFilesIn(root),
                  c.programFolderWritable || c.setting || c.expectUserFolder)
            << c.name;
    }
}

}  // namespace
}  // namespace korvalo
