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

// Writes the whole settings record to path (created when missing).
// The file is replaced as a whole: the lines go to a temporary file beside the
// target, which is then renamed over it, so the target ends up holding exactly
// the 45 lines, and an interrupted save leaves either the old or the new file.
// A symbolic link at path is followed: the file it points to is replaced.
// Result: 0 when the file was written; -1 when path is null, or the temporary
// file cannot be created, written or renamed. On -1 nothing on disk changed.
// errno then holds the system's reason.
int32_t ffb_Write(const char* path);

// Reads the settings file at path into the settings record.
// Result and record afterwards:
//  - null path, or the file cannot be opened: -1, record unchanged, errno
//    the system's reason;
//  - empty file, or no version line, or a last version other than 1:
//    -1, record at the default table, errno 0;
//  - otherwise 0: entries the file sets hold the file's values, the others
//    the defaults. An unparsable enabled value reads as far as it is valid
//    (0 when nothing is), an enabled value beyond the 32-bit range is held
//    at its nearest 32-bit value (so it stays on); a scale reads as far as it
//    is valid too, except that a scale that is not a finite single-precision
//    number (nan, inf, 1e999) takes the default 1.0.
// Lines longer than 1023 characters are read as several lines; binary bytes
// are ordinary characters. Any content reads without harm.
int32_t ffb_Read(const char* path);
