// Saving a whole file on the real file system: what is refused, what stays
// the same file, how other users' files and read-only folders are handled,
// and the clean-up of interrupted saves.
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

#include "test_support.h"

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
const std::string kOld = "old contents that are longer than the new ones\n";
const std::string kNew = "new\n";

int32_t save(const std::string& path, const std::string& bytes = kNew)
{
    return fs_SaveFile(path.c_str(), bytes.data(), int32_t(bytes.size()));
}

struct stat statOf(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status;
}

std::set<std::string> listing(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Runs `work` in a child as user and group nobody with umask 022; returns its
// exit code (255 when it did not exit).
int asNobody(const std::function<int()>& work)
{
    const pid_t child = fork();
    if (child == 0) {
        umask(022);
        if (setgroups(0, nullptr) != 0 || setgid(kNoGroup) != 0 || setuid(kNobody) != 0) {
            _exit(250);
        }
        _exit(work());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// The errno of a failed save as an exit code: 0 for success.
int saveResult(const std::string& path) { return save(path) == 0 ? 0 : (errno > 0 && errno < 250 ? errno : 249); }

TEST(FsSaveFile, RefusesEverythingButARegularFileAndLeavesItAsItWas)
{
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    const bool root = geteuid() == 0;
    if (root) { // a device node like /dev/null, made here so nothing real is at stake
        ASSERT_EQ(mknod(dir.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    const struct {
        const char* name;
        const char* linkTo; // null: the node itself
        int error;
    } cases[] = {
        {"fifo", nullptr, ENOTSUP},     {"folder", nullptr, EISDIR}, {"toFifo", "fifo", ENOTSUP},
        {"toFolder", "folder", EISDIR}, {"toNull", "null", ENOTSUP}, {"dangling", "missing", ENOENT},
        {"self", "self", ELOOP},        {"loopA", "loopB", ELOOP},   {"loopB", "loopA", ELOOP},
    };
    for (const auto& c : cases) {
        if (c.linkTo) {
            ASSERT_EQ(symlink(c.linkTo, dir.file(c.name).c_str()), 0) << c.name;
        }
    }
    const std::set<std::string> before = listing(dir.path());
    for (const auto& c : cases) {
        if (!root && std::strcmp(c.name, "toNull") == 0) {
            continue;
        }
        errno = 0;
        EXPECT_EQ(save(dir.file(c.name)), -1) << c.name;
        EXPECT_EQ(errno, c.error) << c.name;
        if (c.linkTo) {
            char target[64] = {};
            ASSERT_GT(readlink(dir.file(c.name).c_str(), target, sizeof target - 1), 0) << c.name;
            EXPECT_STREQ(target, c.linkTo) << c.name;
        }
    }
    EXPECT_TRUE(S_ISFIFO(statOf(dir.file("fifo")).st_mode));
    EXPECT_TRUE(S_ISDIR(statOf(dir.file("folder")).st_mode));
    if (root) {
        EXPECT_TRUE(S_ISCHR(statOf(dir.file("null")).st_mode));
    }
    EXPECT_EQ(listing(dir.path()), before);
}

TEST(FsSaveFile, LinkToARegularFileSavesThatFile)
{
    TempDir dir;
    writeWholeFile(dir.file("real"), kOld);
    ASSERT_EQ(symlink("real", dir.file("first").c_str()), 0);
    ASSERT_EQ(symlink("first", dir.file("second").c_str()), 0);

    ASSERT_EQ(save(dir.file("second")), 0);
    EXPECT_EQ(readWholeFile(dir.file("real")), kNew);
    EXPECT_TRUE(S_ISLNK(statOf(dir.file("first")).st_mode));
    EXPECT_TRUE(S_ISLNK(statOf(dir.file("second")).st_mode));
    EXPECT_EQ(listing(dir.path()), (std::set<std::string>{"real", "first", "second"}));
}

TEST(FsSaveFile, HardLinkedFileStaysOneFileWithTheNewContents)
{
    TempDir dir;
    writeWholeFile(dir.file("a"), kOld);
    ASSERT_EQ(link(dir.file("a").c_str(), dir.file("b").c_str()), 0);
    const ino_t inode = statOf(dir.file("a")).st_ino;

    ASSERT_EQ(save(dir.file("a")), 0);
    EXPECT_EQ(readWholeFile(dir.file("a")), kNew);
    EXPECT_EQ(readWholeFile(dir.file("b")), kNew);
    EXPECT_EQ(statOf(dir.file("a")).st_ino, inode);
    EXPECT_EQ(statOf(dir.file("b")).st_nlink, 2u);
    EXPECT_EQ(listing(dir.path()), (std::set<std::string>{"a", "b"}));
}

TEST(FsSaveFile, SavedFileKeepsItsOwnerGroupAndMode)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the file another owner";
    }
    TempDir dir;
    writeWholeFile(dir.file("theirs"), kOld);
    ASSERT_EQ(chown(dir.file("theirs").c_str(), kNobody, kNoGroup), 0);
    ASSERT_EQ(chmod(dir.file("theirs").c_str(), 02640), 0);

    ASSERT_EQ(save(dir.file("theirs")), 0);
    const struct stat status = statOf(dir.file("theirs"));
    EXPECT_EQ(status.st_uid, kNobody);
    EXPECT_EQ(status.st_gid, kNoGroup);
    EXPECT_EQ(status.st_mode & 07777, 02640u);
    EXPECT_EQ(readWholeFile(dir.file("theirs")), kNew);
}

TEST(FsSaveFile, UnprivilegedUserSavesOnlyWhatItMayWriteAndKeepsTheOwner)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to set up other users' files and drop to nobody";
    }
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    // One folder per case; the owner and modes of folder and file, and
    // whether nobody's save must succeed (0) or fail with an errno.
    const struct {
        const char* name;
        uid_t folderOwner;
        mode_t folderMode;
        bool fileExists;
        uid_t fileOwner;
        mode_t fileMode;
        int expected;
    } cases[] = {
        {"rootsReadOnlyFileInSharedFolder", 0, 0777, true, 0, 0644, EACCES},
        {"rootsWritableFileInStickyFolder", 0, 01777, true, 0, 0666, 0},
        {"rootsWritableFileInSharedFolder", 0, 0777, true, 0, 0666, 0},
        {"ownFileInReadOnlyFolder", kNobody, 0555, true, kNobody, 0600, 0},
        {"ownFileInOwnFolder", kNobody, 0755, true, kNobody, 0640, 0},
        {"ownReadOnlyFile", kNobody, 0755, true, kNobody, 0444, EACCES},
        {"newFileInOwnFolder", kNobody, 0755, false, 0, 0, 0},
        {"newFileInRootsFolder", 0, 0755, false, 0, 0, EACCES},
    };
    for (const auto& c : cases) {
        const std::string folder = dir.file(c.name);
        const std::string file = folder + "/settings.ini";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        if (c.fileExists) {
            writeWholeFile(file, kOld);
            ASSERT_EQ(chown(file.c_str(), c.fileOwner, c.fileOwner == 0 ? 0 : kNoGroup), 0);
            ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
        }
        ASSERT_EQ(chown(folder.c_str(), c.folderOwner, c.folderOwner == 0 ? 0 : kNoGroup), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);

        EXPECT_EQ(asNobody([&] { return saveResult(file); }), c.expected) << c.name;

        struct stat status {};
        const bool present = lstat(file.c_str(), &status) == 0;
        if (c.expected == 0) {
            ASSERT_TRUE(present) << c.name;
            EXPECT_EQ(readWholeFile(file), kNew) << c.name;
            EXPECT_EQ(status.st_uid, c.fileExists ? c.fileOwner : kNobody) << c.name;
            EXPECT_EQ(status.st_mode & 07777, c.fileExists ? c.fileMode : 0644u) << c.name;
        } else if (c.fileExists) {
            ASSERT_TRUE(present) << c.name;
            EXPECT_EQ(readWholeFile(file), kOld) << c.name;
            EXPECT_EQ(status.st_uid, c.fileOwner) << c.name;
        } else {
            EXPECT_FALSE(present) << c.name;
        }
        EXPECT_EQ(listing(folder).size(), present ? 1u : 0u) << c.name << ": a temporary file stayed";
    }
}

TEST(FsSaveFile, InPlaceSaveThatCannotGetItsSpaceChangesNothing)
{
    TempDir dir;
    writeWholeFile(dir.file("a"), "short\n");
    ASSERT_EQ(link(dir.file("a").c_str(), dir.file("b").c_str()), 0); // saved in place

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(save(dir.file("a"), std::string(1000, 'x')) == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed save was reported as done";
    EXPECT_EQ(readWholeFile(dir.file("a")), "short\n");
}

TEST(FsSaveFile, LongestNameSavesWithoutALongerTemporaryName)
{
    TempDir dir;
    const std::string name(255, 'n'); // NAME_MAX
    ASSERT_EQ(save(dir.file(name)), 0);
    EXPECT_EQ(readWholeFile(dir.file(name)), kNew);
    writeWholeFile(dir.file(name), kOld);
    ASSERT_EQ(save(dir.file(name)), 0);
    EXPECT_EQ(readWholeFile(dir.file(name)), kNew);
    EXPECT_EQ(listing(dir.path()), std::set<std::string>{name});
}

TEST(FsSaveFile, RemovesTemporaryFilesOfInterruptedSavesButNotOfRunningOnes)
{
    TempDir dir;
    const std::string left = std::string(FS_SAVE_TEMPORARY_PREFIX) + "ab12CD";
    const std::string running = std::string(FS_SAVE_TEMPORARY_PREFIX) + "Run123";
    const std::string unrelated = std::string(FS_SAVE_TEMPORARY_PREFIX) + "notes.txt";
    for (const std::string& name : {left, running, unrelated}) {
        writeWholeFile(dir.file(name), "partial");
    }
    // A save in progress holds its temporary file locked.
    const int held = open(dir.file(running).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    ASSERT_EQ(save(dir.file("settings.ini")), 0);
    EXPECT_EQ(listing(dir.path()), (std::set<std::string>{"settings.ini", running, unrelated}));
    close(held);
}

TEST(FsSaveFile, RefusesNullAndEmptyArguments)
{
    TempDir dir;
    EXPECT_EQ(fs_SaveFile(nullptr, "x", 1), -1);
    EXPECT_EQ(fs_SaveFile("", "x", 1), -1);
    EXPECT_EQ(fs_SaveFile(dir.file("a").c_str(), nullptr, 1), -1);
    EXPECT_EQ(fs_SaveFile(dir.file("a").c_str(), "x", -1), -1);
    EXPECT_EQ(fs_SaveFile(dir.file("no/such/folder").c_str(), "x", 1), -1);
    EXPECT_TRUE(listing(dir.path()).empty());
    ASSERT_EQ(fs_SaveFile(dir.file("empty").c_str(), nullptr, 0), 0);
    EXPECT_EQ(readWholeFile(dir.file("empty")), "");
}

} // namespace
