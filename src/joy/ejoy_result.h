// ejoy_result: names of input-layer result codes, the last-result text, and
// answers worded for people.
//
// Every input-layer call of the device and effect modules that matters is
// followed by ejoy_ReportResult, which writes "<context> : <name>" into one
// module-wide 256-byte text. Nothing in the program acts on that text; it is
// kept for inspection (tests, a debugger). Reporting is off until
// ejoy_SetReporting(1); start-up turns it on. Main thread only.
#pragma once

#include <cstdint>

// Size of the last-result text, terminator included.
inline constexpr int32_t EJOY_RESULT_TEXT_SIZE = 256;

// Writes the report of one call into the last-result text, while reporting
// is on (otherwise nothing changes).
//   context: name of the call, e.g. "ejoy_InfoAcquire::Acquire", or null.
//   code:    the result code (HRESULT) the call gave.
// With a context the text becomes "<context> : <name>", without one just
// "<name>". The name comes from the table of known codes ("DI_OK",
// "S_FALSE", "DIERR_INPUTLOST", ...); an unknown code is written as
// "<decimal ($8 lower-case hex digits)>", e.g. "<5 ($00000005)>".
// A text longer than 255 characters is cut; the result is always terminated.
void ejoy_ReportResult(const char* context, int32_t code);

// Turns reporting on (any non-zero value) or off (0). Off at load.
void ejoy_SetReporting(int32_t on);

// Gives the last-result text: never null, empty until the first report.
// The text is overwritten by the next report.
const char* ejoy_GetLastResult(void);

// Gives the code of the last report (0 until the first); overwritten, like
// the text, by the next report.
int32_t ejoy_GetLastResultCode(void);

// Gives the table name of a code ("DI_OK", "DIERR_GENERIC", ...), or null
// for a code that is not in the table.
const char* ejoy_ResultName(int32_t code);

// Writes the name of a code as the report does (table name, or the bracketed
// decimal and hexadecimal form) into buffer, cut to size - 1 characters.
//   buffer: destination, or null; size: its capacity in bytes.
// Result: 0, or -1 for a null buffer or a size below 1 (nothing written).
int32_t ejoy_FormatResult(int32_t code, char* buffer, int32_t size);

// ---- Answers ------------------------------------------------------------

// A device's answer to one call and the step of the work that asked it, kept
// for the caller beside the last-result text.
struct EJOY_ANSWER {
    int32_t code;     // the HRESULT the call gave
    const char* step; // "acquire", "create", "download", "set parameters",
                      // "stop"; null while nothing was asked
};

// An answer worded for a person.
struct EJOY_ANSWER_WORDS {
    const char* answer;   // a word or two: "played", "refused", "device full",
                          // "no permission", "not supported", "stick lost",
                          // "out of memory", "failed"
    const char* sentence; // what it means, e.g. "the stick refused the
                          // effect's parameters"; never a function name
};

// The words for a start's answer code: accepted codes (DI_OK and the other
// successes ejoy_EffectAccepted counts) are "played"; each refusal a person
// meets has its own sentence, any other code is "failed" with a sentence
// that names no code. Never null texts.
EJOY_ANSWER_WORDS ejoy_AnswerWords(int32_t code);
