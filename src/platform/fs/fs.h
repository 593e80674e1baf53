// fs: files and folders beneath the util modules.
//
// The old-style file calls (open, create, read, write, seek, close) on POSIX
// descriptors, with the access modes of the buffered file and share modes as
// advisory locks (flock); a wildcard file search; the per-user settings
// directory. Paths use '/'. Handles are plain integers, -1 on failure.
#pragma once

#include <cstdint>

// Access modes (low bits of fs_Open's mode).
inline constexpr int32_t FS_OF_READ = 0x00;
inline constexpr int32_t FS_OF_WRITE = 0x01;
inline constexpr int32_t FS_OF_READWRITE = 0x02;

// Share modes (added to the access mode). Locks are advisory: they only keep
// out other openers that lock too (every opener through this layer does).
inline constexpr int32_t FS_OF_SHARE_COMPAT = 0x00;     // no lock
inline constexpr int32_t FS_OF_SHARE_EXCLUSIVE = 0x10;  // exclusive lock: no one else may have it open
inline constexpr int32_t FS_OF_SHARE_DENY_WRITE = 0x20; // shared lock
inline constexpr int32_t FS_OF_SHARE_DENY_READ = 0x30;  // exclusive lock
inline constexpr int32_t FS_OF_SHARE_DENY_NONE = 0x40;  // shared lock: others may share it

// Attributes for fs_Create.
inline constexpr int32_t FS_CREATE_NORMAL = 0;
inline constexpr int32_t FS_CREATE_READONLY = 1; // created without write permission

// Origins for fs_Seek.
inline constexpr int32_t FS_SEEK_BEGIN = 0;
inline constexpr int32_t FS_SEEK_CURRENT = 1;
inline constexpr int32_t FS_SEEK_END = 2;

// Opens an existing regular file.
//   path: file path; null refused.
//   mode: one access mode plus one share mode. The lock is taken without
//         waiting: a file locked against this mode fails at once.
// Returns the handle, or -1 when the file is missing, not a regular file,
// not permitted, locked against this mode, or the mode is unknown.
int32_t fs_Open(const char* path, int32_t mode);

// Creates a new file, empty, and opens it for reading and writing with the
// given share mode. Never touches an existing file.
//   path:      file path; null refused.
//   attribute: FS_CREATE_NORMAL or FS_CREATE_READONLY.
//   share:     share mode (FS_OF_SHARE_*).
// Returns the handle, or -1 when the file exists, the folder is missing or not
// writable, or an argument is unknown.
int32_t fs_Create(const char* path, int32_t attribute, int32_t share);

// Reads up to `count` bytes, looping over short reads until count or the end.
// Returns the bytes read (0 at the end), or -1 for a bad handle, null buffer,
// negative count or a read error.
int32_t fs_Read(int32_t handle, void* buffer, int32_t count);

// Writes `count` bytes, looping over short writes.
// Returns the bytes written (fewer only when the device fills up after some
// were written), or -1 for a bad handle, null buffer, negative count or a
// write error before any byte was written.
int32_t fs_Write(int32_t handle, const void* buffer, int32_t count);

// Moves the file position. origin: FS_SEEK_*.
// Returns the new position from the start, or -1 for a bad handle or origin,
// a position before the start, or one that does not fit 31 bits (then the
// position is left where it was).
int32_t fs_Seek(int32_t handle, int32_t offset, int32_t origin);

// Closes the handle (its lock goes with it). Returns 0, or -1 on failure.
int32_t fs_Close(int32_t handle);

// --- Saving a whole file.

// Prefix of the temporary files fs_SaveFile makes beside a target: the prefix
// and six letters or digits, whatever the target's name.
inline constexpr char FS_SAVE_TEMPORARY_PREFIX[] = ".stickwise-";

// Replaces the contents of the file at `path` with `count` bytes, or creates
// it, so that it never ends up torn, and never writes what is not the user's
// to write.
//  - Only a regular file is saved. A symbolic link is followed to the file it
//    finally names, and that file is saved; a link that dangles or loops, and
//    anything that is not a regular file (directory, device, FIFO, socket),
//    is refused and left as it is.
//  - An existing file is saved only when it may be opened for writing by this
//    process (permission bits, ACLs, read-only mounts); the folder being
//    writable is not enough.
//  - The file stays the same file: same owner, group and permission bits, and
//    every hard link shows the new contents.
//  - Normally the bytes go to a temporary file in the target's folder, which
//    is synced and renamed over the target, so an interrupted save leaves the
//    old or the new contents, never a mix.
//  - The file keeps its extended attributes and POSIX ACLs: they are copied
//    to the temporary file before the rename.
//  - Where that rename cannot keep the file as it is (a file with more than
//    one hard link, a folder this process may not write, an owner, group or
//    attribute the temporary file cannot be given), the file is written in
//    place: space reserved first, then written, cut to its new length and
//    synced. An interruption in the middle of that write can leave a mix;
//    fs_SaveFileGuarded below prevents that for formats that can tell.
//  - Saves of one file are taken one after the other: a save holds the
//    file's exclusive lock while it writes, and another waits for it a few
//    seconds.
//  - A link is followed by the kernel, with its rules for links in shared
//    sticky folders (a link there that the kernel would not follow for this
//    process is refused with EACCES).
//  - A new file is made with mode 0666 less the umask, through a temporary
//    file as above.
//  - Temporary files of earlier saves of this user that were interrupted
//    (names FS_SAVE_TEMPORARY_PREFIX and six characters, regular files of
//    this process's owner, unchanged for ten seconds and no longer held by a
//    saving process) are removed from the folder first; other users' files
//    are left alone.
//   path:  file path; null or empty refused.
//   bytes: the new contents; null refused unless count is 0.
//   count: number of bytes, 0 or more.
// Returns 0 when the file holds the bytes and they are on the disk, or -1
// with errno set: EINVAL for a null argument, ENOTSUP for a device, FIFO
// or socket, EISDIR for a directory, ENOENT for a dangling link or a
// missing folder, ELOOP for a looping link, EACCES/EPERM/EROFS when it may
// not be written, ENOSPC and the like when writing failed. On -1 the target
// is unchanged, except after a failed write in place.
int32_t fs_SaveFile(const char* path, const void* bytes, int32_t count);

// How a save written in place (see fs_SaveFile) stays recognisable as
// unfinished until it is whole, for a format whose reader refuses a file
// that ends in `damagedMark` and one whose byte at `commitOffset` is
// `pendingByte`: the mark is appended to the old contents first, then the
// new bytes are written with the pending byte at the commit offset, the file
// is cut to its new length, and the real byte at the commit offset is
// written last. An interruption at any moment leaves the old contents, a
// file the reader refuses, or the new contents; never a mix that reads.
struct FS_IN_PLACE_GUARD {
    int32_t commitOffset;    // 0 .. count - 1 of the bytes saved
    char pendingByte;        // stands at commitOffset until the end
    const char* damagedMark; // appended to the old contents first
};

// fs_SaveFile with a guard for the write in place (null: none).
int32_t fs_SaveFileGuarded(const char* path, const void* bytes, int32_t count, const FS_IN_PLACE_GUARD* guard);

// Writes `count` bytes to a new file beside `path`, never touching anything
// that is there: the name is path's last part followed by `suffix` ("a.FFB"
// and ".save" make "a.FFB.save"); where that name is taken, the suffix gets
// a number (".save1", ".save2" ... up to 999). Where a name would be longer
// than a folder entry may be, path's part is shortened (at a character
// boundary) so that the suffix and number still fit. The file is created
// exclusively in path's folder, never through a link, with mode 0600, then
// written and synced.
//   chosen:     receives the path of the file written ("" on failure).
//   chosenSize: its size in bytes with the NUL.
// Returns 0, or -1 with errno (EINVAL for a null or empty argument,
// ENAMETOOLONG when no name fits chosen, EEXIST when every number is taken,
// and the system's reason when the folder refuses); on -1 nothing is left.
int32_t fs_SaveNewFile(const char* path, const char* suffix, const void* bytes, int32_t count, char* chosen,
                       int32_t chosenSize);

// --- File search.

// Calendar time in UTC; all fields 0 when the time could not be converted.
struct FS_SYSTEMTIME {
    uint16_t year;
    uint16_t month;     // 1-12
    uint16_t dayOfWeek; // 0 = Sunday
    uint16_t day;       // 1-31
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
};

// Attribute flags of a found file.
inline constexpr uint32_t FS_ATTRIBUTE_READONLY = 0x0001; // no write permission bit set
inline constexpr uint32_t FS_ATTRIBUTE_HIDDEN = 0x0002;   // name starts with '.' (not "." or "..")
inline constexpr uint32_t FS_ATTRIBUTE_SYSTEM = 0x0004;
inline constexpr uint32_t FS_ATTRIBUTE_DIRECTORY = 0x0010;
inline constexpr uint32_t FS_ATTRIBUTE_ARCHIVE = 0x0020;
inline constexpr uint32_t FS_ATTRIBUTE_NORMAL = 0x0080; // set alone, when no other flag applies
inline constexpr uint32_t FS_ATTRIBUTE_TEMPORARY = 0x0100;
inline constexpr uint32_t FS_ATTRIBUTE_COMPRESSED = 0x0800;

inline constexpr int32_t FS_MAX_NAME = 256; // name bytes including the NUL

struct FS_FIND_DATA {
    uint32_t attributes;   // FS_ATTRIBUTE_* flags
    FS_SYSTEMTIME created; // birth time where the file system keeps one, else status-change time
    FS_SYSTEMTIME accessed;
    FS_SYSTEMTIME written;
    uint64_t size;          // bytes (0 for directories)
    char name[FS_MAX_NAME]; // name without directory
};

struct FS_FIND; // an open search

// Starts a search for names matching `pattern`: a directory part up to the
// last '/' (none: the current directory) and a name with the wildcards '*'
// and '?', matched without regard to ASCII case ("*.FFB" finds a.ffb; "*.*"
// finds every name). "." and ".." are reported when they match.
//   pattern: null refused.
//   data:    receives the first match; null refused.
// Returns the search, or null when nothing matches or the directory cannot be
// read. Close a non-null search with fs_FindClose.
FS_FIND* fs_FindFirst(const char* pattern, FS_FIND_DATA* data);

// Fills `data` with the next match.
// Returns 0, or -1 when there is none left or an argument is null.
int32_t fs_FindNext(FS_FIND* find, FS_FIND_DATA* data);

// Ends a search and frees it. Returns 0, or -1 for null.
int32_t fs_FindClose(FS_FIND* find);

// Whether `name` matches the wildcard `pattern` ('*', '?'), ignoring ASCII case.
// Returns 1 or 0 (0 when either is null).
int32_t fs_MatchPattern(const char* pattern, const char* name);

// --- Settings directory.

// Writes the per-user settings directory, $XDG_CONFIG_HOME/stickwise (or
// $HOME/.config/stickwise when XDG_CONFIG_HOME is unset, empty or relative),
// into `buffer` without a trailing '/', creating it with its parents when
// missing.
// The directory must be one this user can read, write and enter.
// Returns the path's length, or -1 with errno set for a null buffer
// (EINVAL), a bufferSize too small for the path and its NUL (ENAMETOOLONG), no usable
// home (ENOENT), or a directory that cannot be created or used (the
// system's reason: EACCES, ENOTDIR for a file in the way, EROFS, ...; the
// buffer then holds the path that failed). Otherwise on -1 the buffer gets
// "" when bufferSize > 0.
int32_t fs_GetSettingsDirectory(char* buffer, int32_t bufferSize);
