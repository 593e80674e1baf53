#include "platform/fs/fs.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Maps a share mode to the flock operation, 0 for no lock, or -1 when unknown.
int LockFor(int32_t share)
{
    switch (share) {
    case FS_OF_SHARE_COMPAT:
        return 0;
    case FS_OF_SHARE_EXCLUSIVE:
    case FS_OF_SHARE_DENY_READ:
        return LOCK_EX | LOCK_NB;
    case FS_OF_SHARE_DENY_WRITE:
    case FS_OF_SHARE_DENY_NONE:
        return LOCK_SH | LOCK_NB;
    default:
        return -1;
    }
}

// Takes the lock without waiting; closes the descriptor when it is refused.
int32_t LockOrClose(int descriptor, int operation)
{
    if (operation != 0) {
        int result;
        do {
            result = flock(descriptor, operation);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            close(descriptor);
            return -1;
        }
    }
    return descriptor;
}

} // namespace

int32_t fs_Open(const char* path, int32_t mode)
{
    if (!path) {
        return -1;
    }
    const int32_t access = mode & 0x0F;
    const int lock = LockFor(mode & ~0x0F);
    int flags;
    switch (access) {
    case FS_OF_READ:
        flags = O_RDONLY;
        break;
    case FS_OF_WRITE:
        flags = O_WRONLY;
        break;
    case FS_OF_READWRITE:
        flags = O_RDWR;
        break;
    default:
        return -1;
    }
    if (lock < 0) {
        return -1;
    }
    // Non-blocking so a FIFO cannot hang the open; only regular files pass.
    const int descriptor = open(path, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) {
        return -1;
    }
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return -1;
    }
    const int fileFlags = fcntl(descriptor, F_GETFL);
    if (fileFlags >= 0) {
        fcntl(descriptor, F_SETFL, fileFlags & ~O_NONBLOCK);
    }
    return LockOrClose(descriptor, lock);
}

int32_t fs_Create(const char* path, int32_t attribute, int32_t share)
{
    if (!path || (attribute != FS_CREATE_NORMAL && attribute != FS_CREATE_READONLY)) {
        return -1;
    }
    const int lock = LockFor(share);
    if (lock < 0) {
        return -1;
    }
    const mode_t permissions = attribute == FS_CREATE_READONLY ? 0444 : 0666;
    // O_EXCL: an existing file is never truncated.
    const int descriptor = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, permissions);
    if (descriptor < 0) {
        return -1;
    }
    return LockOrClose(descriptor, lock);
}

namespace {

// Repeats `transfer(done, remaining)` over short transfers and interruptions
// until `count` bytes moved or it reports the end (0). Returns the bytes moved,
// or -1 when an error came before any byte.
template <typename Transfer> int32_t TransferAll(int32_t count, Transfer transfer)
{
    int32_t total = 0;
    while (total < count) {
        const ssize_t moved = transfer(total, size_t(count - total));
        if (moved < 0) {
            if (errno == EINTR) {
                continue;
            }
            return total > 0 ? total : -1;
        }
        if (moved == 0) {
            break;
        }
        total += int32_t(moved);
    }
    return total;
}

} // namespace

int32_t fs_Read(int32_t handle, void* buffer, int32_t count)
{
    if (handle < 0 || !buffer || count < 0) {
        return -1;
    }
    char* bytes = static_cast<char*>(buffer);
    return TransferAll(count, [&](int32_t done, size_t remaining) { return read(handle, bytes + done, remaining); });
}

int32_t fs_Write(int32_t handle, const void* buffer, int32_t count)
{
    if (handle < 0 || !buffer || count < 0) {
        return -1;
    }
    const char* bytes = static_cast<const char*>(buffer);
    return TransferAll(count, [&](int32_t done, size_t remaining) { return write(handle, bytes + done, remaining); });
}

int32_t fs_Seek(int32_t handle, int32_t offset, int32_t origin)
{
    int whence;
    switch (origin) {
    case FS_SEEK_BEGIN:
        whence = SEEK_SET;
        break;
    case FS_SEEK_CURRENT:
        whence = SEEK_CUR;
        break;
    case FS_SEEK_END:
        whence = SEEK_END;
        break;
    default:
        return -1;
    }
    if (handle < 0) {
        return -1;
    }
    const off_t before = lseek(handle, 0, SEEK_CUR);
    if (before < 0) {
        return -1;
    }
    const off_t after = lseek(handle, off_t(offset), whence);
    if (after < 0) {
        return -1;
    }
    if (after > off_t(INT32_MAX)) {
        lseek(handle, before, SEEK_SET);
        return -1;
    }
    return int32_t(after);
}

int32_t fs_Close(int32_t handle)
{
    if (handle < 0) {
        return -1;
    }
    // The descriptor is gone after close even on EINTR; do not retry.
    return close(handle) == 0 ? 0 : -1;
}

// --- Saving a whole file.

namespace {

constexpr int kTemporaryLetters = 6;
constexpr char kNameAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Whether `name` is FS_SAVE_TEMPORARY_PREFIX followed by exactly six letters
// or digits.
bool IsTemporaryName(const char* name)
{
    const size_t prefix = sizeof FS_SAVE_TEMPORARY_PREFIX - 1;
    if (std::strncmp(name, FS_SAVE_TEMPORARY_PREFIX, prefix) != 0 || std::strlen(name) != prefix + kTemporaryLetters) {
        return false;
    }
    for (const char* cursor = name + prefix; *cursor; ++cursor) {
        if (!std::strchr(kNameAlphabet, *cursor)) {
            return false;
        }
    }
    return true;
}

// Writes all `count` bytes at the descriptor's position. Returns 0, or -1.
int32_t writeAll(int descriptor, const void* bytes, int32_t count)
{
    if (count == 0) {
        return 0;
    }
    const int32_t written = fs_Write(descriptor, bytes, count);
    if (written == count) {
        return 0;
    }
    if (written >= 0) {
        errno = ENOSPC; // a short write: the device filled up
    }
    return -1;
}

int32_t syncedOrError(int descriptor)
{
    int result;
    do {
        result = fsync(descriptor);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : -1;
}

// The folder of `target` ("." for a bare name), opened for the *at calls.
// Read access is wanted for the clean-up and the sync; a folder that only
// allows searching is opened as a path. Returns the descriptor, or -1.
int OpenFolderOf(const char* target, bool* readable)
{
    char folder[PATH_MAX];
    const char* slash = std::strrchr(target, '/');
    if (!slash) {
        std::memcpy(folder, ".", 2);
    } else {
        const size_t length = slash == target ? 1 : size_t(slash - target);
        std::memcpy(folder, target, length);
        folder[length] = '\0';
    }
    int descriptor = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    *readable = descriptor >= 0;
    if (descriptor < 0) {
        descriptor = open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    return descriptor;
}

// How old a temporary file must be before it counts as a leftover: a save
// takes its lock right after creating it, this leaves that moment alone.
constexpr time_t kLeftoverAgeSeconds = 10;

// Removes the temporary files of interrupted saves of this user: a saving
// process holds an exclusive lock on its temporary file until it is renamed,
// so one whose lock can be taken was left behind by a process that is gone.
// In a shared folder other users' files are theirs, whatever their name:
// only a regular file of this process's owner with one link, unchanged for a
// while, is removed.
void RemoveLeftovers(int folder)
{
    const int listing = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (listing < 0) {
        return;
    }
    DIR* directory = fdopendir(listing);
    if (!directory) {
        close(listing);
        return;
    }
    const time_t now = time(nullptr);
    while (const struct dirent* entry = readdir(directory)) {
        if (!IsTemporaryName(entry->d_name)) {
            continue;
        }
        struct stat named;
        if (fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
            named.st_uid != geteuid() || named.st_nlink != 1 || now - named.st_mtime < kLeftoverAgeSeconds) {
            continue;
        }
        const int leftover = openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (leftover < 0) {
            continue;
        }
        struct stat status;
        if (fstat(leftover, &status) == 0 && status.st_ino == named.st_ino && status.st_dev == named.st_dev &&
            flock(leftover, LOCK_EX | LOCK_NB) == 0) {
            unlinkat(folder, entry->d_name, 0);
        }
        close(leftover);
    }
    closedir(directory);
}

// Creates and locks a new temporary file in `folder` (mode 0666 less the
// umask). Returns its descriptor with its name in `name`, or -1.
int CreateTemporary(int folder, char* name)
{
    const size_t prefix = sizeof FS_SAVE_TEMPORARY_PREFIX - 1;
    std::memcpy(name, FS_SAVE_TEMPORARY_PREFIX, prefix);
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char noise[kTemporaryLetters];
        if (getrandom(noise, sizeof noise, GRND_NONBLOCK) != ssize_t(sizeof noise)) {
            const unsigned long mixed =
                (unsigned long)(getpid()) * 2654435761u + (unsigned long)(time(nullptr)) + unsigned(attempt) * 40503u;
            for (int i = 0; i < kTemporaryLetters; ++i) {
                noise[i] = (unsigned char)(mixed >> (i * 5));
            }
        }
        for (int i = 0; i < kTemporaryLetters; ++i) {
            name[prefix + size_t(i)] = kNameAlphabet[noise[i] % (sizeof kNameAlphabet - 1)];
        }
        name[prefix + kTemporaryLetters] = '\0';
        const int descriptor = openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return -1;
        }
        // Between the create and the lock another save's clean-up may have
        // taken this file for a leftover; then it is gone and another name is
        // tried.
        struct stat status;
        if (flock(descriptor, LOCK_EX) != 0 || fstat(descriptor, &status) != 0 || status.st_nlink == 0) {
            close(descriptor);
            continue;
        }
        return descriptor;
    }
    errno = EEXIST;
    return -1;
}

enum class Replaced { done, failed, notPossible };

// Whether the zero-separated name list holds `name`.
bool ListHolds(const char* list, ssize_t length, const char* name)
{
    for (const char* cursor = list; cursor < list + length; cursor += std::strlen(cursor) + 1) {
        if (std::strcmp(cursor, name) == 0) {
            return true;
        }
    }
    return false;
}

// Gives `to` exactly the extended attributes of `from`, POSIX ACLs among
// them (a new file may have inherited a folder's default ACL that the saved
// file does not have). Returns 0, or -1 when one cannot be read, set or
// removed: then the file is better written in place than replaced by one
// that lacks it.
int CopyAttributes(int from, int to)
{
    char fromNames[8192];
    char toNames[8192];
    const ssize_t fromLength = flistxattr(from, fromNames, sizeof fromNames);
    const ssize_t toLength = flistxattr(to, toNames, sizeof toNames);
    if (fromLength < 0 || toLength < 0) {
        return errno == ENOTSUP ? 0 : -1; // a file system without attributes has none to lose
    }
    for (const char* name = toNames; name < toNames + toLength; name += std::strlen(name) + 1) {
        if (!ListHolds(fromNames, fromLength, name) && fremovexattr(to, name) != 0) {
            return -1;
        }
    }
    static char value[XATTR_SIZE_MAX];
    for (const char* name = fromNames; name < fromNames + fromLength; name += std::strlen(name) + 1) {
        const ssize_t size = fgetxattr(from, name, value, sizeof value);
        if (size < 0 || fsetxattr(to, name, value, size_t(size), 0) != 0) {
            return -1;
        }
    }
    return 0;
}

// Saves through a temporary file renamed over `target` (name `targetName` in
// `folder`). With `existing` (open as `existingFile`) the temporary file
// first takes the target's owner, group, mode and extended attributes; when
// it cannot, or the rename is refused, nothing changed and notPossible is
// returned.
Replaced ReplaceByRename(int folder, const char* targetName, int existingFile, const struct stat* existing,
                         const void* bytes, int32_t count)
{
    char name[sizeof FS_SAVE_TEMPORARY_PREFIX + kTemporaryLetters];
    const int temporary = CreateTemporary(folder, name);
    if (temporary < 0) {
        return (errno == EACCES || errno == EPERM || errno == EROFS) ? Replaced::notPossible : Replaced::failed;
    }
    Replaced result = Replaced::done;
    if (existing) {
        struct stat status;
        const bool owned = fstat(temporary, &status) == 0;
        if (!owned ||
            ((status.st_uid != existing->st_uid || status.st_gid != existing->st_gid) &&
             fchown(temporary, existing->st_uid, existing->st_gid) != 0) ||
            fchmod(temporary, existing->st_mode & 07777) != 0 || CopyAttributes(existingFile, temporary) != 0) {
            result = Replaced::notPossible;
        }
    }
    if (result == Replaced::done && (writeAll(temporary, bytes, count) != 0 || syncedOrError(temporary) != 0)) {
        result = Replaced::failed;
    }
    if (result == Replaced::done && renameat(folder, name, folder, targetName) != 0) {
        result = (errno == EACCES || errno == EPERM || errno == EBUSY) ? Replaced::notPossible : Replaced::failed;
    }
    const int saved = errno;
    if (result != Replaced::done) {
        unlinkat(folder, name, 0);
    }
    close(temporary);
    errno = saved;
    return result;
}

// Writes `count` bytes at `offset` through the same loop as every other
// write here. Returns 0, or -1 (ENOSPC for a write cut short).
int32_t WriteAt(int descriptor, const void* bytes, size_t count, off_t offset)
{
    if (lseek(descriptor, offset, SEEK_SET) != offset) {
        return -1;
    }
    return writeAll(descriptor, bytes, int32_t(count));
}

// Writes the bytes into the open file itself: space first, so a full disk
// fails before anything is overwritten, then the bytes, the new length, the
// sync. With a guard, every moment of the write leaves a file the reader
// refuses, until one last byte makes it whole: the damaged mark is appended
// to the old contents (so their own lines can no longer pass for a whole
// file), the bytes are written with the pending byte at the commit offset,
// the file is cut to its new length, and the commit byte is written last.
int32_t writeInPlace(int descriptor, const void* bytes, int32_t count, const FS_IN_PLACE_GUARD* guard)
{
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        return -1;
    }
    const bool guarded = guard && guard->damagedMark && guard->commitOffset >= 0 && guard->commitOffset < count;
    const size_t markLength = guarded ? std::strlen(guard->damagedMark) : 0;
    const off_t oldSize = status.st_size;
    const off_t needed = std::max(off_t(count), off_t(oldSize + off_t(markLength)));
    // File systems without reservation (EOPNOTSUPP) are written as they are.
    // With a guard the room beyond the end is reserved without moving the
    // end, so an interruption never shows it as zeros; the mark's append
    // meets a file size limit first.
    if (needed > 0 && fallocate(descriptor, guarded ? FALLOC_FL_KEEP_SIZE : 0, 0, needed) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
        return -1;
    }
    if (guarded) {
        if (WriteAt(descriptor, guard->damagedMark, markLength, oldSize) != 0 || fdatasync(descriptor) != 0) {
            const int saved = errno;
            (void)ftruncate(descriptor, oldSize); // the old contents, as they were
            errno = saved;
            return -1;
        }
        const char* text = static_cast<const char*>(bytes);
        const size_t at = size_t(guard->commitOffset);
        if (WriteAt(descriptor, text, at, 0) != 0 || WriteAt(descriptor, &guard->pendingByte, 1, off_t(at)) != 0 ||
            WriteAt(descriptor, text + at + 1, size_t(count) - at - 1, off_t(at) + 1) != 0 ||
            ftruncate(descriptor, off_t(count)) != 0 || syncedOrError(descriptor) != 0 ||
            WriteAt(descriptor, text + at, 1, off_t(at)) != 0 || syncedOrError(descriptor) != 0) {
            return -1;
        }
        return 0;
    }
    if (WriteAt(descriptor, bytes, size_t(count), 0) != 0 || ftruncate(descriptor, off_t(count)) != 0 ||
        syncedOrError(descriptor) != 0) {
        return -1;
    }
    return 0;
}

// How long a save waits for another save of the same file to finish.
constexpr int kLockWaitMilliseconds = 3000;
constexpr int kLockPollMilliseconds = 5;

// Takes the exclusive lock on an open file, waiting a little for another
// save to finish. Returns 0, or -1 (EAGAIN when it stayed taken).
int32_t LockForSave(int file)
{
    for (int waited = 0;; waited += kLockPollMilliseconds) {
        if (flock(file, LOCK_EX | LOCK_NB) == 0) {
            return 0;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK || waited >= kLockWaitMilliseconds) {
            return -1;
        }
        const struct timespec pause {
            0, kLockPollMilliseconds * 1000000L
        };
        nanosleep(&pause, nullptr);
    }
}

// The file a save writes: path itself, or what its links finally name. The
// links are followed by the kernel (with its rules for links in shared
// folders), and the file they reach is named through /proc; *reached keeps
// what was found there so that the file saved can be checked to be that
// one. Returns 0, or -1 with errno.
int32_t ResolveTarget(const char* path, char* target, size_t targetSize, struct stat* reached, bool* throughLink)
{
    struct stat status;
    *throughLink = lstat(path, &status) == 0 && S_ISLNK(status.st_mode);
    if (!*throughLink) {
        if (std::strlen(path) >= targetSize) {
            errno = ENAMETOOLONG;
            return -1;
        }
        std::memcpy(target, path, std::strlen(path) + 1);
        return 0;
    }
    const int found = open(path, O_PATH | O_CLOEXEC); // dangling: ENOENT, looping: ELOOP
    if (found < 0) {
        return -1;
    }
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", found);
    ssize_t length = readlink(self, target, targetSize - 1);
    int32_t result = 0;
    if (length < 0 || size_t(length) >= targetSize - 1 || target[0] != '/') {
        // No /proc: the C library's walk, checked below against what the
        // kernel found.
        result = realpath(path, target) ? 0 : -1;
    } else {
        target[length] = '\0';
    }
    if (result == 0 && fstat(found, reached) != 0) {
        result = -1;
    }
    const int saved = errno;
    close(found);
    errno = saved;
    return result;
}

enum class Attempt { saved, failed, again };

// One try at saving; `again` when another save replaced the file between the
// look and the open, or while this one waited for it.
Attempt SaveOnce(const char* path, const void* bytes, int32_t count, const FS_IN_PLACE_GUARD* guard)
{
    char target[PATH_MAX];
    struct stat status;
    struct stat reached;
    bool throughLink = false;
    if (ResolveTarget(path, target, sizeof target, &reached, &throughLink) != 0) {
        return Attempt::failed;
    }
    const char* slash = std::strrchr(target, '/');
    const char* targetName = slash ? slash + 1 : target;
    if (targetName[0] == '\0') {
        errno = EISDIR;
        return Attempt::failed;
    }

    bool folderReadable = false;
    const int folder = OpenFolderOf(target, &folderReadable);
    if (folder < 0) {
        return Attempt::failed;
    }
    Attempt result = Attempt::failed;
    int file = -1;
    if (fstatat(folder, targetName, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT && !throughLink) {
            if (folderReadable) {
                RemoveLeftovers(folder);
            }
            result = ReplaceByRename(folder, targetName, -1, nullptr, bytes, count) == Replaced::done ? Attempt::saved
                                                                                                      : Attempt::failed;
        } else if (errno == ENOENT) {
            result = Attempt::again; // the file the link named went away meanwhile
        }
    } else if (throughLink && (status.st_ino != reached.st_ino || status.st_dev != reached.st_dev)) {
        result = S_ISLNK(status.st_mode) ? Attempt::failed : Attempt::again;
        errno = ELOOP;
    } else if (!S_ISREG(status.st_mode)) {
        // Saving into a device, FIFO or socket is no operation this supports.
        errno = S_ISDIR(status.st_mode) ? EISDIR : ENOTSUP;
    } else if ((file = openat(folder, targetName, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)) >= 0) {
        // The file opened must be the one examined, still regular, and still
        // the one of that name once this save has it to itself.
        struct stat opened;
        struct stat named;
        if (fstat(file, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != status.st_ino ||
            opened.st_dev != status.st_dev) {
            result = Attempt::again;
        } else if (LockForSave(file) != 0) {
            result = Attempt::failed;
        } else if (fstatat(folder, targetName, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_ino != opened.st_ino ||
                   named.st_dev != opened.st_dev || fstat(file, &opened) != 0) {
            result = Attempt::again;
        } else {
            if (folderReadable) {
                RemoveLeftovers(folder);
            }
            Replaced replaced = Replaced::notPossible;
            if (opened.st_nlink == 1) {
                replaced = ReplaceByRename(folder, targetName, file, &opened, bytes, count);
            }
            if (replaced == Replaced::done) {
                result = Attempt::saved;
            } else if (replaced == Replaced::notPossible) {
                result = writeInPlace(file, bytes, count, guard) == 0 ? Attempt::saved : Attempt::failed;
            }
        }
    }
    const int saved = errno;
    if (file >= 0) {
        close(file);
    }
    if (result == Attempt::saved && folderReadable) {
        (void)fsync(folder); // best effort: makes the rename itself durable
    }
    close(folder);
    errno = saved;
    return result;
}

// How often a save starts again after another save replaced the file.
constexpr int kSaveAttempts = 50;

// --- A new file beside another.

// The longest name a folder entry may have.
constexpr size_t kNameMax = NAME_MAX;

// Cuts `length` back to the start of a UTF-8 character of `text`, so a
// shortened name stays valid text.
size_t CharacterBoundary(const char* text, size_t length)
{
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        --length;
    }
    return length;
}

// Makes the name numbered `number` (0: none) for a new file: `base` and
// `suffix` and the number, with `base` shortened where the whole would be
// longer than a name may be. Returns 0, or -1 when even the suffix does not
// fit.
int32_t NumberedName(const char* base, const char* suffix, int number, char* name, size_t nameSize)
{
    char tail[kNameMax + 1];
    const int tailLength = number > 0 ? std::snprintf(tail, sizeof tail, "%s%d", suffix, number)
                                      : std::snprintf(tail, sizeof tail, "%s", suffix);
    if (tailLength < 0 || size_t(tailLength) >= kNameMax || nameSize <= kNameMax) {
        return -1;
    }
    size_t keep = std::min(std::strlen(base), kNameMax - size_t(tailLength));
    if (keep < std::strlen(base)) {
        keep = CharacterBoundary(base, keep);
    }
    std::memcpy(name, base, keep);
    std::memcpy(name + keep, tail, size_t(tailLength) + 1);
    return 0;
}

constexpr int kNewFileNumbers = 1000;

} // namespace

int32_t fs_SaveFileGuarded(const char* path, const void* bytes, int32_t count, const FS_IN_PLACE_GUARD* guard)
{
    if (!path || path[0] == '\0' || count < 0 || (!bytes && count > 0)) {
        errno = EINVAL;
        return -1;
    }
    for (int attempt = 0; attempt < kSaveAttempts; ++attempt) {
        const Attempt result = SaveOnce(path, bytes, count, guard);
        if (result != Attempt::again) {
            return result == Attempt::saved ? 0 : -1;
        }
    }
    errno = EAGAIN;
    return -1;
}

int32_t fs_SaveFile(const char* path, const void* bytes, int32_t count)
{
    return fs_SaveFileGuarded(path, bytes, count, nullptr);
}

int32_t fs_SaveNewFile(const char* path, const char* suffix, const void* bytes, int32_t count, char* chosen,
                       int32_t chosenSize)
{
    if (!path || path[0] == '\0' || !suffix || count < 0 || (!bytes && count > 0) || !chosen || chosenSize <= 0) {
        errno = EINVAL;
        return -1;
    }
    chosen[0] = '\0';
    const char* slash = std::strrchr(path, '/');
    const char* base = slash ? slash + 1 : path;
    if (base[0] == '\0') {
        errno = EISDIR;
        return -1;
    }
    bool folderReadable = false;
    const int folder = OpenFolderOf(path, &folderReadable);
    if (folder < 0) {
        return -1;
    }
    const size_t folderLength = size_t(base - path);
    int descriptor = -1;
    char name[kNameMax + 1];
    for (int number = 0; number < kNewFileNumbers && descriptor < 0; ++number) {
        if (NumberedName(base, suffix, number, name, sizeof name) != 0 ||
            folderLength + std::strlen(name) >= size_t(chosenSize)) {
            errno = ENAMETOOLONG;
            break;
        }
        // Created here and now, or not at all: never through a link, never
        // over a file that is there, readable by this user alone.
        descriptor = openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (descriptor < 0 && errno != EEXIST) {
            break;
        }
    }
    if (descriptor < 0) {
        const int saved = errno == EEXIST ? EEXIST : errno;
        close(folder);
        errno = saved;
        return -1;
    }
    int32_t result = writeAll(descriptor, bytes, count) == 0 && syncedOrError(descriptor) == 0 ? 0 : -1;
    int saved = errno;
    if (result != 0) {
        // Only the file made here is taken away again, checked by its identity.
        struct stat made;
        struct stat named;
        if (fstat(descriptor, &made) == 0 && fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            made.st_ino == named.st_ino && made.st_dev == named.st_dev) {
            unlinkat(folder, name, 0);
        }
    } else {
        std::memcpy(chosen, path, folderLength);
        std::memcpy(chosen + folderLength, name, std::strlen(name) + 1);
        if (folderReadable) {
            (void)fsync(folder);
        }
    }
    close(descriptor);
    close(folder);
    errno = saved;
    return result;
}

// --- File search.

struct FS_FIND {
    DIR* directory;
    char namePattern[PATH_MAX];
};

namespace {

char LowerAscii(char character)
{
    return (character >= 'A' && character <= 'Z') ? char(character - 'A' + 'a') : character;
}

void ToSystemTime(const struct statx_timestamp& stamp, FS_SYSTEMTIME* out)
{
    std::memset(out, 0, sizeof *out);
    const time_t seconds = time_t(stamp.tv_sec);
    struct tm calendar;
    if (!gmtime_r(&seconds, &calendar)) {
        return;
    }
    const long year = long(calendar.tm_year) + 1900;
    if (year < 1 || year > 65535) {
        return;
    }
    out->year = uint16_t(year);
    out->month = uint16_t(calendar.tm_mon + 1);
    out->dayOfWeek = uint16_t(calendar.tm_wday);
    out->day = uint16_t(calendar.tm_mday);
    out->hour = uint16_t(calendar.tm_hour);
    out->minute = uint16_t(calendar.tm_min);
    out->second = uint16_t(calendar.tm_sec > 59 ? 59 : calendar.tm_sec);
    out->milliseconds = uint16_t(stamp.tv_nsec / 1000000);
}

// Fills `data` for one directory entry. Returns 0, or -1 when the entry
// vanished or its name does not fit.
int32_t describe(DIR* directory, const char* name, FS_FIND_DATA* data)
{
    const size_t length = std::strlen(name);
    if (length >= size_t(FS_MAX_NAME)) {
        return -1;
    }
    struct statx info;
    const unsigned wanted = STATX_BASIC_STATS | STATX_BTIME;
    if (statx(dirfd(directory), name, AT_STATX_SYNC_AS_STAT, wanted, &info) != 0 &&
        statx(dirfd(directory), name, AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW, wanted, &info) != 0) {
        return -1;
    }
    std::memset(data, 0, sizeof *data);
    std::memcpy(data->name, name, length + 1);

    const bool isDirectory = S_ISDIR(info.stx_mode);
    const bool isDotName = std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
    uint32_t attributes = 0;
    if (isDirectory) {
        attributes |= FS_ATTRIBUTE_DIRECTORY;
    }
    if ((info.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        attributes |= FS_ATTRIBUTE_READONLY;
    }
    if (name[0] == '.' && !isDotName) {
        attributes |= FS_ATTRIBUTE_HIDDEN;
    }
    data->attributes = attributes != 0 ? attributes : FS_ATTRIBUTE_NORMAL;
    data->size = S_ISREG(info.stx_mode) ? uint64_t(info.stx_size) : 0;

    ToSystemTime((info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_ctime, &data->created);
    ToSystemTime(info.stx_atime, &data->accessed);
    ToSystemTime(info.stx_mtime, &data->written);
    return 0;
}

} // namespace

int32_t fs_MatchPattern(const char* pattern, const char* name)
{
    if (!pattern || !name) {
        return 0;
    }
    if (std::strcmp(pattern, "*.*") == 0) {
        return 1;
    }
    // Greedy match with one backtrack point: the last '*' seen.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern && LowerAscii(*pattern) == LowerAscii(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return 0;
        }
    }
    while (*pattern == '*') {
        ++pattern;
    }
    return *pattern == '\0' ? 1 : 0;
}

FS_FIND* fs_FindFirst(const char* pattern, FS_FIND_DATA* data)
{
    if (!pattern || !data) {
        return nullptr;
    }
    const size_t length = std::strlen(pattern);
    if (length >= size_t(PATH_MAX)) {
        return nullptr;
    }
    FS_FIND* find = static_cast<FS_FIND*>(std::calloc(1, sizeof(FS_FIND)));
    if (!find) {
        return nullptr;
    }
    char directoryPath[PATH_MAX];
    const char* slash = std::strrchr(pattern, '/');
    if (slash) {
        const size_t directoryLength = slash == pattern ? 1 : size_t(slash - pattern);
        std::memcpy(directoryPath, pattern, directoryLength);
        directoryPath[directoryLength] = '\0';
        std::memcpy(find->namePattern, slash + 1, length - size_t(slash + 1 - pattern) + 1);
    } else {
        std::memcpy(directoryPath, ".", 2);
        std::memcpy(find->namePattern, pattern, length + 1);
    }
    find->directory = opendir(directoryPath);
    if (!find->directory) {
        std::free(find);
        return nullptr;
    }
    if (fs_FindNext(find, data) != 0) {
        fs_FindClose(find);
        return nullptr;
    }
    return find;
}

int32_t fs_FindNext(FS_FIND* find, FS_FIND_DATA* data)
{
    if (!find || !data) {
        return -1;
    }
    while (const struct dirent* entry = readdir(find->directory)) {
        if (fs_MatchPattern(find->namePattern, entry->d_name) && describe(find->directory, entry->d_name, data) == 0) {
            return 0;
        }
    }
    return -1;
}

int32_t fs_FindClose(FS_FIND* find)
{
    if (!find) {
        return -1;
    }
    closedir(find->directory);
    std::free(find);
    return 0;
}

// --- Settings directory.

namespace {

constexpr char kSettingsFolder[] = "stickwise";

// Creates `path` and its missing parents. Returns 0 when it is a directory.
int32_t makeDirectories(char* path)
{
    for (char* cursor = path + 1; *cursor; ++cursor) {
        if (*cursor == '/') {
            *cursor = '\0';
            const int result = mkdir(path, 0700);
            *cursor = '/';
            if (result != 0 && errno != EEXIST) {
                return -1;
            }
        }
    }
    if (mkdir(path, 0700) != 0 && errno != EEXIST) {
        return -1;
    }
    struct stat status;
    if (stat(path, &status) != 0) {
        return -1;
    }
    if (!S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    // The settings are read and saved there: a folder this user cannot
    // search or write (mode 000, a read-only mount) cannot serve.
    return access(path, R_OK | W_OK | X_OK) == 0 ? 0 : -1;
}

// The configuration base: $XDG_CONFIG_HOME when absolute, else $HOME/.config.
// Returns 0, or -1 when there is no usable home or it does not fit.
int32_t configBase(char* out, size_t outSize)
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        const size_t length = std::strlen(xdg);
        if (length >= outSize) {
            errno = ENAMETOOLONG;
            return -1;
        }
        std::memcpy(out, xdg, length + 1);
        return 0;
    }
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const struct passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') {
        errno = ENOENT;
        return -1;
    }
    const size_t length = std::strlen(home);
    if (length + sizeof("/.config") > outSize) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(out, home, length);
    std::memcpy(out + length, "/.config", sizeof("/.config"));
    return 0;
}

} // namespace

int32_t fs_GetSettingsDirectory(char* buffer, int32_t bufferSize)
{
    if (!buffer || bufferSize <= 0) {
        errno = EINVAL;
        return -1;
    }
    buffer[0] = '\0';
    char path[PATH_MAX];
    if (configBase(path, sizeof path) != 0) {
        return -1;
    }
    size_t length = std::strlen(path);
    while (length > 0 && path[length - 1] == '/') {
        --length;
    }
    if (length + 1 + sizeof kSettingsFolder > sizeof path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    path[length] = '/';
    std::memcpy(path + length + 1, kSettingsFolder, sizeof kSettingsFolder);
    length += sizeof kSettingsFolder; // the '/' and the folder name
    if (length + 1 > size_t(bufferSize)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (makeDirectories(path) != 0) {
        const int reason = errno;
        std::memcpy(buffer, path, length + 1); // the caller names the folder that failed
        errno = reason;
        return -1;
    }
    std::memcpy(buffer, path, length + 1);
    return int32_t(length);
}
