// ffb_file: the force-feedback settings file (.FFB, also the initialisation
// file "stickwise.ini"), a keyword text format of 45 lines.
//
// Written form, each line ended by CR LF: a three-line banner, "VERSION 1",
// then one section comment per group and one keyword line per settings entry,
// in record order: "<KEYWORD> <enabled as %ld> <scale as %f>", e.g.
// "FORCE 1 1.000000". Numbers always use a decimal point, whatever the
// user's locale.
//
// Read form (looser): lines starting with "//" and empty lines are skipped;
// other lines are split into tokens at white space, a double quote switching
// quoting on and off. "VERSION <n>" lines give the version (the last one
// counts; it must be 1); "<KEYWORD> <enabled> <scale> ..." lines set entries,
// keywords compared without regard to case, the last line of a keyword wins.
#pragma once

#include <cstdint>

// Writes the whole settings record to path (created when missing) with the
// save policy of fs_SaveFile: only a regular file this process may write is
// saved (a symbolic link is followed to one; a link to anything else, a
// dangling or a looping link is refused), it keeps its owner, group, mode and
// hard links, and an interrupted save leaves the old or the new file whole
// wherever the file can be replaced by a rename.
// Where the file cannot be replaced and is rewritten in place, an
// interruption leaves the old file, the new one, or one that ffb_Read
// refuses (its last version line is 0, with a comment saying why).
// Result: 0 when the file holds exactly the 45 lines; -1 when path is null or
// empty, or the save was refused or failed; errno then holds the system's
// reason. On -1 the file is as it was, or refused as above after a failed
// write in place.
int32_t ffb_Write(const char* path);

// Writes the settings record to a new file beside path that did not exist
// before, named path's name and suffix (or that with a number), with the
// rules of fs_SaveNewFile: nothing that exists is followed or replaced.
//   chosen: receives the path written (chosenSize bytes with the NUL).
// Result: 0, or -1 with errno; nothing is left on -1.
int32_t ffb_WriteNew(const char* path, const char* suffix, char* chosen, int32_t chosenSize);

// The largest settings file ffb_Read reads; the writer makes about 1 kB.
inline constexpr int32_t FFB_MAX_FILE_BYTES = 1024 * 1024;

// Reads the settings file at path into the settings record.
// Result and record afterwards:
//  - null path, or the file cannot be opened: -1, record unchanged, errno
//    the system's reason;
//  - a file larger than FFB_MAX_FILE_BYTES: -1 at once with errno EFBIG,
//    record unchanged;
//  - empty file, or no version line, or a last version other than 1:
//    -1, record at the default table, errno 0;
//  - otherwise 0: entries the file sets hold the file's values, the others
//    the defaults. An unparsable enabled value reads as far as it is valid
//    (0 when nothing is), an enabled value beyond the 32-bit range is held
//    at its nearest 32-bit value (so it stays on); a scale reads as far as it
//    is valid too, except that a scale that is not a finite single-precision
//    number (nan, inf, 1e999) takes the default 1.0.
// A UTF-8 byte-order mark at the very start is skipped.
// Lines longer than 1023 characters are read as several lines; binary bytes
// are ordinary characters. Any content reads without harm.
int32_t ffb_Read(const char* path);

// What the last ffb_Read noticed beside the values it read: the lines it did
// not understand and the size of the file it opened. Kept in a fixed record,
// without allocation, until the next ffb_Read.
//
// A line is not understood when it is neither empty, blank nor a "//"
// comment and is not of the read form: a keyword other than VERSION or a
// settings keyword, a VERSION line without a whole integer, a settings line
// with fewer than three tokens, an enabled value that is not a whole integer
// ("1.5", "on"), or a scale that is not a whole finite number ("banana",
// "0,75" with a decimal comma, "nan"). The reader still takes from such a
// line what it always took (see above); the note only tells the user.
// A line longer than 1023 characters is counted under its one line number.
inline constexpr int32_t FFB_UNREAD_KEPT = 5;        // lines kept with their text
inline constexpr int32_t FFB_UNREAD_TEXT_BYTES = 64; // room for each text, NUL included

struct FFB_UNREAD_LINE {
    int32_t number;                   // 1 for the file's first line
    char text[FFB_UNREAD_TEXT_BYTES]; // the line without leading blanks, cut at a whole UTF-8 character
};

struct FFB_READ_NOTES {
    int64_t fileBytes;                       // size of the file opened; -1 when none was
    int32_t unreadCount;                     // every line not understood
    FFB_UNREAD_LINE unread[FFB_UNREAD_KEPT]; // the first FFB_UNREAD_KEPT of them
};

// The notes of the last ffb_Read (all zero with fileBytes -1 before the first).
const FFB_READ_NOTES* ffb_LastReadNotes(void);
