// app_args: splitting the command line into words.
//
// The words are copied one after another into a caller's word buffer, each
// ending in a NUL, and the start of each is stored in a caller's pointer
// array. Blanks (space, tab, line feed, vertical tab, form feed, carriage
// return) separate words outside double quotes; a double quote toggles
// quoting and is never copied, so "-a" gives -a, a"b c"d gives the one word
// "ab cd" and "" gives no word.
#pragma once

#include <cstdint>

// Number of pointers the pointer array must hold.
inline constexpr int32_t APP_ARGS_MAX_WORDS = 50;
// Number of bytes the word buffer must hold.
inline constexpr int32_t APP_ARGS_WORD_BYTES = 1024;
// Size of the error text formatted for a wrong argument.
inline constexpr int32_t APP_ARGS_ERROR_BYTES = 256;

// Splits line into words.
//   line:         NUL-terminated command line (without the program's name).
//   wordBuffer:   receives the words, APP_ARGS_WORD_BYTES bytes; starts
//                 with a NUL even when no word is found.
//   pointerArray: receives the start of each word, APP_ARGS_MAX_WORDS
//                 elements.
// Returns the number of words, 0 when any pointer is null or the line holds
// no word. Words past the 50th are dropped; word text past the buffer's
// 1024 bytes (terminators included) is cut, the last word kept terminated
// inside the buffer. Nothing is ever written past either buffer.
int32_t app_ParseArgs(const char* line, char* wordBuffer, char** pointerArray);

// Copies text for showing it to the user with its control characters made
// visible, so a word from the command line can neither drive the terminal
// (escape sequences) nor hide or fake text (carriage returns, back spaces):
// C0 controls and DEL become \a \b \t \n \v \f \r \e or \xHH, C1
// controls written in UTF-8 become \u0080 to \u009f, and bytes that are no
// part of a valid UTF-8 sequence become \xHH. Printable ASCII and valid
// UTF-8 text are copied unchanged.
//   out:  receives the text, size bytes, always terminated; cut at a whole
//         character or escape.
// Returns the length written, or -1 (nothing written) for a null argument or
// size < 1.
int32_t app_EscapeControls(const char* text, char* out, int32_t size);

// Length in bytes of the valid UTF-8 sequence that starts at text (1 for
// ASCII, up to 4), or 0 when none starts there: a stray continuation byte,
// an overlong or surrogate form, a cut sequence, the NUL, or a null text.
int32_t app_Utf8Length(const char* text);
