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
#include <thread>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

#include "test_support.h"

namespace {

// The user and group ids the tests give to another user's files and drop to in asNobody.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
// The old contents are longer than the new ones, so a save that overwrote without shortening would
// leave old bytes behind and fail the comparisons.
const std::string kOld = "old contents that are longer than the new ones\n";
const std::string kNew = "new\n";

int32_t save(const std::string& path, const std::string& bytes = kNew)
{
    return fs_SaveFile(path.c_str(), bytes.data(), int32_t(bytes.size()));
}

struct stat statOf(const std::string& path)
{
    // lstat describes a link itself, so the tests can see that links stayed links rather than
    // being replaced.
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status;
}

std::set<std::string> listing(const std::string& folder)
{
    // Whole folder listings are compared, which catches temporary files a save left behind.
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
        // Groups are dropped before the user id because after setuid the child may no longer
        // change its groups or group id; exit code 250 marks a failed drop, and saveResult keeps
        // its errno codes below that.
        if (setgroups(0, nullptr) != 0 || setgid(kNoGroup) != 0 || setuid(kNobody) != 0) {
            _exit(250);
        }
        _exit(work());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal reports 255, which no case expects.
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
        // Without root the device node was never made, so toNull would be a dangling link failing
        // with ENOENT instead of ENOTSUP.
        if (!root && std::strcmp(c.name, "toNull") == 0) {
            continue;
        }
        // Cleared first, so an errno left by an earlier call cannot satisfy the check.
        errno = 0;
        EXPECT_EQ(save(dir.file(c.name)), -1) << c.name;
        EXPECT_EQ(errno, c.error) << c.name;
        // Each link must still point where it did, so a refused save never replaces a link with a
        // regular file.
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
    // An equal listing shows that no temporary file or new node was left beside the refused ones.
    EXPECT_EQ(listing(dir.path()), before);
}

TEST(FsSaveFile, LinkToARegularFileSavesThatFile)
{
    TempDir dir;
    writeWholeFile(dir.file("real"), kOld);
    ASSERT_EQ(symlink("real", dir.file("first").c_str()), 0);
    ASSERT_EQ(symlink("first", dir.file("second").c_str()), 0);

    // Saving through a chain of two links writes the final regular file and leaves both links in
    // place.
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
    // The unchanged inode number and link count show the file was written in place; replacing "a"
    // by rename would give it a new inode and leave "b" with the old contents.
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
    // The set-group-id bit in 02640 checks that special mode bits survive the save, not only the
    // permission bits.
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
    // The test folder must be searchable by nobody, so that it can reach each case folder.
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
    // ownFileInReadOnlyFolder expects success although no new name can be made in that folder, so
    // an existing writable file there is saved anyway, while ownReadOnlyFile expects EACCES
    // although its folder is writable.
    for (const auto& c : cases) {
        const std::string folder = dir.file(c.name);
        const std::string file = folder + "/settings.ini";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        // Root sets up each file before the folder gets its final owner and mode.
        if (c.fileExists) {
            writeWholeFile(file, kOld);
            // Root's files get group root and nobody's files group nobody, matching the folder
            // owners below.
            ASSERT_EQ(chown(file.c_str(), c.fileOwner, c.fileOwner == 0 ? 0 : kNoGroup), 0);
            ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
        }
        ASSERT_EQ(chown(folder.c_str(), c.folderOwner, c.folderOwner == 0 ? 0 : kNoGroup), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);

        // The save runs in a child as nobody; 0 means success, and any other value is the errno it
        // failed with.
        EXPECT_EQ(asNobody([&] { return saveResult(file); }), c.expected) << c.name;

        struct stat status {};
        const bool present = lstat(file.c_str(), &status) == 0;
        if (c.expected == 0) {
            ASSERT_TRUE(present) << c.name;
            EXPECT_EQ(readWholeFile(file), kNew) << c.name;
            // A file that existed keeps its owner, even a root file saved by nobody; a new file
            // belongs to nobody and has 0644 under the child's umask 022.
            EXPECT_EQ(status.st_uid, c.fileExists ? c.fileOwner : kNobody) << c.name;
            EXPECT_EQ(status.st_mode & 07777, c.fileExists ? c.fileMode : 0644u) << c.name;
        } else if (c.fileExists) {
            ASSERT_TRUE(present) << c.name;
            EXPECT_EQ(readWholeFile(file), kOld) << c.name;
            EXPECT_EQ(status.st_uid, c.fileOwner) << c.name;
        } else {
            EXPECT_FALSE(present) << c.name;
        }
        // Once the save is over, each case folder must hold only the file, or nothing.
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
        // Ignoring SIGXFSZ makes a write past the size limit fail with an error instead of ending
        // the child.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        // 64 bytes allows the old 6-byte file but not the 1000 bytes asked for.
        setrlimit(RLIMIT_FSIZE, &limit);
        // The child exits 0 when the save reports failure; the parent then checks the file still
        // holds its old text, so no old byte may be overwritten before the space is obtained.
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
    // The first save creates the file and the second replaces existing contents; a temporary name
    // longer than this one could not be created, and the final listing shows none was left.
    ASSERT_EQ(save(dir.file(name)), 0);
    EXPECT_EQ(readWholeFile(dir.file(name)), kNew);
    writeWholeFile(dir.file(name), kOld);
    ASSERT_EQ(save(dir.file(name)), 0);
    EXPECT_EQ(readWholeFile(dir.file(name)), kNew);
    EXPECT_EQ(listing(dir.path()), std::set<std::string>{name});
}

// Sets a file's times an hour back, as a leftover of an earlier day.
void makeOld(const std::string& path)
{
    // Both the access and the modification time are set; AT_SYMLINK_NOFOLLOW changes the named
    // entry itself.
    const struct timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), hourAgo, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(FsSaveFile, RemovesOnlyOwnOldUnheldTemporaryFilesOfInterruptedSaves)
{
    TempDir dir;
    // Each name covers one case; only this one is expected to be removed: it is old, unlocked, has
    // one link, belongs to this user and has a suffix of the same form as Run123 or Fresh1, unlike
    // notes.txt.
    const std::string left = std::string(FS_SAVE_TEMPORARY_PREFIX) + "ab12CD";
    const std::string running = std::string(FS_SAVE_TEMPORARY_PREFIX) + "Run123";
    const std::string unrelated = std::string(FS_SAVE_TEMPORARY_PREFIX) + "notes.txt";
    const std::string fresh = std::string(FS_SAVE_TEMPORARY_PREFIX) + "Fresh1";
    const std::string linked = std::string(FS_SAVE_TEMPORARY_PREFIX) + "Linkd1";
    const std::string theirs = std::string(FS_SAVE_TEMPORARY_PREFIX) + "Other1";
    const bool root = geteuid() == 0;
    for (const std::string& name : {left, running, unrelated, fresh, linked, theirs}) {
        writeWholeFile(dir.file(name), "partial");
    }
    // A second link means the file is in use elsewhere, so it must stay.
    ASSERT_EQ(link(dir.file(linked).c_str(), dir.file("notes").c_str()), 0);
    if (root) { // another user's file of that name in a shared folder
        ASSERT_EQ(chown(dir.file(theirs).c_str(), kNobody, kNoGroup), 0);
    }
    // The fresh file keeps the current time, so it is too new to be removed.
    for (const std::string& name : {left, running, unrelated, linked, theirs}) {
        makeOld(dir.file(name));
    }
    // A save in progress holds its temporary file locked.
    const int held = open(dir.file(running).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // flock locks belong to the open file description, so the save's own open of this file finds
    // it locked even within this process.
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    ASSERT_EQ(save(dir.file("settings.ini")), 0);
    std::set<std::string> kept = {"settings.ini", running, unrelated, fresh, linked, "notes", theirs};
    if (!root) {
        kept.erase(theirs); // without root it was this user's own after all
    }
    EXPECT_EQ(listing(dir.path()), kept);
    close(held);
}

// An ACL entry giving user `uid` read and write, with the owner, group,
// mask and other entries for mode 0640 (the raw form the kernel takes).
std::string aclGivingReadWriteTo(uid_t uid)
{
    // Each entry is laid out as the kernel's raw ACL entry, a 16-bit tag, 16-bit permissions and a
    // 32-bit id, after a header holding the version.
    struct Entry {
        uint16_t tag;
        uint16_t perm;
        uint32_t id;
    };
    constexpr uint32_t none = uint32_t(ACL_UNDEFINED_ID);
    // Permission 6 is read and write, 4 read only; the entries follow the kernel's required order,
    // and the named user entry requires the mask entry.
    const Entry entries[] = {
        {ACL_USER_OBJ, 6, none}, {ACL_USER, 6, uid},   {ACL_GROUP_OBJ, 4, none},
        {ACL_MASK, 6, none},     {ACL_OTHER, 0, none},
    };
    const posix_acl_xattr_header header{POSIX_ACL_XATTR_VERSION};
    std::string raw(reinterpret_cast<const char*>(&header), sizeof header);
    raw.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return raw;
}

std::string attribute(const std::string& path, const char* name)
{
    char value[512];
    // Any failure, including a value over 512 bytes, is shown as "(none)", so a lost attribute
    // shows up in the comparison.
    const ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? std::string("(none)") : std::string(value, size_t(size));
}

TEST(FsSaveFile, KeepsExtendedAttributesAndTheAccessControlList)
{
    TempDir dir;
    const std::string file = dir.file("shared.FFB");
    writeWholeFile(file, kOld);
    const std::string acl = aclGivingReadWriteTo(kNobody);
    // If either attribute cannot be set, the file system is taken to lack support and the test is
    // skipped.
    if (setxattr(file.c_str(), "user.origin", "stick-lab", 9, 0) != 0 ||
        setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
        GTEST_SKIP() << "this file system keeps no user attributes or ACLs: " << std::strerror(errno);
    }
    const mode_t mode = statOf(file).st_mode & 07777; // the group bits show the ACL's mask

    ASSERT_EQ(save(file), 0);
    EXPECT_EQ(readWholeFile(file), kNew);
    EXPECT_EQ(attribute(file, "user.origin"), "stick-lab");
    // The ACL must come back byte for byte, so a save that writes a new file has to carry the
    // attributes over.
    EXPECT_EQ(attribute(file, "system.posix_acl_access"), acl);
    EXPECT_EQ(statOf(file).st_mode & 07777, mode);
    EXPECT_EQ(listing(dir.path()), std::set<std::string>{"shared.FFB"});
}

TEST(FsSaveFile, ConcurrentSavesOfOneFileWaitForEachOtherAndNeverFail)
{
    TempDir dir;
    const std::string file = dir.file("busy.FFB");
    writeWholeFile(file, kOld);
    // The same file saved over and over by two processes: by rename as it
    // is, then written in place once it has a second link.
    for (const bool inPlace : {false, true}) {
        if (inPlace) {
            // The second link makes the file count as linked, which sends the second pass to
            // in-place writing.
            ASSERT_EQ(link(file.c_str(), dir.file("other").c_str()), 0);
        }
        // The two texts differ in letter and length, 301 and 201 bytes, so a save that mixed them
        // or left a longer tail would match neither.
        const std::string texts[2] = {std::string(300, 'a') + "\n", std::string(200, 'b') + "\n"};
        pid_t children[2];
        for (int i = 0; i < 2; ++i) {
            children[i] = fork();
            ASSERT_GE(children[i], 0);
            if (children[i] == 0) {
                for (int round = 0; round < 300; ++round) {
                    if (save(file, texts[i]) != 0) {
                        // A failing child exits with its errno, kept below 250, so the parent can
                        // print it with strerror.
                        _exit(errno > 0 && errno < 250 ? errno : 249);
                    }
                }
                _exit(0);
            }
        }
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0)
                << (inPlace ? "in place: " : "by rename: ") << std::strerror(WEXITSTATUS(status));
        }
        const std::string got = readWholeFile(file);
        // Afterwards the file must hold exactly one writer's whole text.
        EXPECT_TRUE(got == texts[0] || got == texts[1]) << got.size() << " bytes";
    }
}

TEST(FsSaveFile, RefusesNullAndEmptyArguments)
{
    TempDir dir;
    EXPECT_EQ(fs_SaveFile(nullptr, "x", 1), -1);
    EXPECT_EQ(fs_SaveFile("", "x", 1), -1);
    EXPECT_EQ(fs_SaveFile(dir.file("a").c_str(), nullptr, 1), -1);
    EXPECT_EQ(fs_SaveFile(dir.file("a").c_str(), "x", -1), -1);
    // A missing folder fails as well, without creating folders along the way.
    EXPECT_EQ(fs_SaveFile(dir.file("no/such/folder").c_str(), "x", 1), -1);
    // No refused call may leave any file behind.
    EXPECT_TRUE(listing(dir.path()).empty());
    // Null bytes are accepted with a count of 0 and produce an empty file.
    ASSERT_EQ(fs_SaveFile(dir.file("empty").c_str(), nullptr, 0), 0);
    EXPECT_EQ(readWholeFile(dir.file("empty")), "");
}

// --- A new file beside another, as the changes kept on a termination.

std::string saveNew(const std::string& path, const std::string& bytes = kNew)
{
    // Returns the chosen name or the errno text, so a failed save shows up in the compared string.
    char chosen[PATH_MAX];
    if (fs_SaveNewFile(path.c_str(), ".save", bytes.data(), int32_t(bytes.size()), chosen, sizeof chosen) != 0) {
        return "error: " + std::string(std::strerror(errno));
    }
    return chosen;
}

TEST(FsSaveNewFile, TakesAFreshNameAndNeverTouchesWhatIsThere)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    writeWholeFile(dir.file("notes.txt"), kOld);
    const std::string folder = dir.file("sub") + "/";

    // Nothing there: the plain name, this user's alone.
    EXPECT_EQ(saveNew(folder + "a.FFB"), folder + "a.FFB.save");
    EXPECT_EQ(readWholeFile(folder + "a.FFB.save"), kNew);
    // The new file is made with mode 0600.
    EXPECT_EQ(statOf(folder + "a.FFB.save").st_mode & 07777, 0600u);

    // Taken by a file, a link to another file, a dangling link, a hard link
    // and a read-only file: each stays as it was, the next number is taken.
    writeWholeFile(folder + "b.FFB.save", kOld);
    ASSERT_EQ(symlink("../notes.txt", (folder + "c.FFB.save").c_str()), 0);
    ASSERT_EQ(symlink("../missing.txt", (folder + "d.FFB.save").c_str()), 0);
    ASSERT_EQ(link(dir.file("notes.txt").c_str(), (folder + "e.FFB.save").c_str()), 0);
    writeWholeFile(folder + "f.FFB.save", kOld);
    ASSERT_EQ(chmod((folder + "f.FFB.save").c_str(), 0444), 0);
    writeWholeFile(folder + "g.FFB.save1", kOld);
    writeWholeFile(folder + "g.FFB.save", kOld);
    // Each existing .save entry is left as found, whatever kind it is, and the number 1 is
    // appended to the suffix instead.
    for (const char* base : {"b", "c", "d", "e", "f"}) {
        EXPECT_EQ(saveNew(folder + base + ".FFB"), folder + base + ".FFB.save1") << base;
    }
    // With .save and .save1 both taken, the count goes on to 2.
    EXPECT_EQ(saveNew(folder + "g.FFB"), folder + "g.FFB.save2");
    EXPECT_EQ(readWholeFile(dir.file("notes.txt")), kOld);
    EXPECT_EQ(readWholeFile(folder + "b.FFB.save"), kOld);
    EXPECT_EQ(readWholeFile(folder + "f.FFB.save"), kOld);
    // The dangling link was not followed, so its target was never created.
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.txt")));
    EXPECT_TRUE(S_ISLNK(statOf(folder + "c.FFB.save").st_mode));
    // "e" still shares the inode of notes.txt, whose count would drop to one had "e" been
    // replaced.
    EXPECT_EQ(statOf(dir.file("notes.txt")).st_nlink, 2u);
    EXPECT_EQ(readWholeFile(folder + "c.FFB.save1"), kNew);
}

TEST(FsSaveNewFile, LongestNameIsShortenedRatherThanLosingTheBytes)
{
    TempDir dir;
    const std::string name(255, 'n');
    writeWholeFile(dir.file(name), kOld);
    const std::string first = saveNew(dir.file(name));
    const std::string second = saveNew(dir.file(name));
    // 250 bytes plus ".save" make 255, and 249 plus ".save1" also make 255, so the base is
    // shortened by as many bytes as the suffix grew.
    ASSERT_EQ(first, dir.file(std::string(250, 'n') + ".save"));
    ASSERT_EQ(second, dir.file(std::string(249, 'n') + ".save1"));
    EXPECT_EQ(readWholeFile(first), kNew);
    EXPECT_EQ(readWholeFile(second), kNew);

    // A name of three-byte characters is cut between characters, not inside one.
    std::string wide;
    // The loop stops at 252 bytes, 84 characters; 252 + 5 passes 255, and a cut at 250 would end
    // one byte into a character.
    while (wide.size() + 3 <= 254) {
        wide += "\xe2\x82\xac"; // the euro sign
    }
    const std::string third = saveNew(dir.file(wide));
    ASSERT_EQ(third.rfind(".save"), third.size() - 5) << third;
    const std::string kept = third.substr(dir.file("").size(), third.size() - dir.file("").size() - 5);
    EXPECT_EQ(kept.size() % 3, 0u);
    // Keeping more than 240 bytes shows that only a little was cut away.
    EXPECT_GT(kept.size(), 240u);
    EXPECT_EQ(kept, wide.substr(0, kept.size()));
}

TEST(FsSaveNewFile, RefusesBadArgumentsAndLeavesNothing)
{
    TempDir dir;
    char chosen[PATH_MAX];
    EXPECT_EQ(fs_SaveNewFile(nullptr, ".save", "x", 1, chosen, sizeof chosen), -1);
    EXPECT_EQ(fs_SaveNewFile("", ".save", "x", 1, chosen, sizeof chosen), -1);
    EXPECT_EQ(fs_SaveNewFile(dir.file("a").c_str(), nullptr, "x", 1, chosen, sizeof chosen), -1);
    EXPECT_EQ(fs_SaveNewFile(dir.file("a").c_str(), ".save", "x", 1, nullptr, 10), -1);
    // 8 bytes cannot hold the chosen path, so the call fails with ENAMETOOLONG, and the listing
    // below shows nothing was written.
    EXPECT_EQ(fs_SaveNewFile(dir.file("a").c_str(), ".save", "x", 1, chosen, 8), -1); // no room for the name
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_EQ(fs_SaveNewFile(dir.file("no/such/a").c_str(), ".save", "x", 1, chosen, sizeof chosen), -1);
    // A missing folder gives ENOENT.
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(listing(dir.path()).empty());
}

} // namespace
