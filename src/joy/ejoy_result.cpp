#include "joy/ejoy_result.h"

#include <cstdio>

namespace {

struct RESULT_NAME {
    uint32_t code;
    const char* name;
};

// One name per value; where several names share a value this is the one used.
// Left column of the reference table first, then the right column.
const RESULT_NAME result_names[] = {
    {0x00000000u, "DI_OK"},
    {0x00000001u, "S_FALSE"},
    {0x00000002u, "DI_POLLEDDEVICE"},
    {0x00000003u, "DI_DOWNLOADSKIPPED"},
    {0x00000004u, "DI_EFFECTRESTARTED"},
    {0x00000008u, "DI_TRUNCATED"},
    {0x0000000Cu, "DI_TRUNCATEDANDRESTARTED"},
    {0x8007047Eu, "DIERR_OLDDIRECTINPUTVERSION"},
    {0x80070481u, "DIERR_BETADIRECTINPUTVERSION"},
    {0x80070077u, "DIERR_BADDRIVERVER"},
    {0x80040154u, "DIERR_DEVICENOTREG"},
    {0x80070002u, "DIERR_NOTFOUND"},
    {0x80070057u, "DIERR_INVALIDPARAM"},
    {0x80004002u, "DIERR_NOINTERFACE"},
    {0x80004005u, "DIERR_GENERIC"},
    {0x8007000Eu, "DIERR_OUTOFMEMORY"},
    {0x80004001u, "DIERR_UNSUPPORTED"},
    {0x80070015u, "DIERR_NOTINITIALIZED"},
    {0x800704DFu, "DIERR_ALREADYINITIALIZED"},
    {0x80040110u, "DIERR_NOAGGREGATION"},
    {0x80070005u, "DIERR_OTHERAPPHASPRIO"},
    {0x8007001Eu, "DIERR_INPUTLOST"},
    {0x800700AAu, "DIERR_ACQUIRED"},
    {0x8007000Cu, "DIERR_NOTACQUIRED"},
    {0x80040200u, "DIERR_INSUFFICIENTPRIVS"},
    {0x80040201u, "DIERR_DEVICEFULL"},
    {0x80040202u, "DIERR_MOREDATA"},
    {0x80040203u, "DIERR_NOTDOWNLOADED"},
    {0x80040204u, "DIERR_HASEFFECTS"},
    {0x80040205u, "DIERR_NOTEXCLUSIVEACQUIRED"},
    {0x80040206u, "DIERR_INCOMPLETEEFFECT"},
    {0x80040207u, "DIERR_NOTBUFFERED"},
    {0x80040208u, "DIERR_EFFECTPLAYING"},
    {0x8000000Au, "E_PENDING"},
};

struct ANSWER_TEXT {
    uint32_t code;
    EJOY_ANSWER_WORDS words;
};

// Refusals worded as a person reads them; the codes as the device layer gives
// them (evdev maps ENOSPC, EINVAL, EACCES/EPERM and ENOSYS to these).
const ANSWER_TEXT answer_texts[] = {
    {0x80070057u, {"refused", "the stick refused the effect's parameters"}},      // DIERR_INVALIDPARAM
    {0x80040206u, {"refused", "the stick found the effect incomplete"}},          // DIERR_INCOMPLETEEFFECT
    {0x00000001u, {"refused", "the stick did not take the effect's parameters"}}, // S_FALSE
    {0x80040203u, {"refused", "the effect is not on the stick"}},                 // DIERR_NOTDOWNLOADED
    {0x80040201u, {"device full", "the stick has no room for another effect"}},   // DIERR_DEVICEFULL
    {0x80004001u, {"not supported", "the stick does not support this effect"}},   // DIERR_UNSUPPORTED
    {0x80040205u, {"no permission", "another program holds the stick"}},          // DIERR_NOTEXCLUSIVEACQUIRED
    {0x80070005u, {"no permission", "another program holds the stick"}},          // DIERR_OTHERAPPHASPRIO
    {0x80040200u, {"no permission", "the system does not let this program use the stick"}}, // DIERR_INSUFFICIENTPRIVS
    {0x8007000Cu, {"no permission", "the stick could not be taken for this program"}},      // DIERR_NOTACQUIRED
    {0x8007001Eu, {"stick lost", "the stick was unplugged or stopped answering"}},          // DIERR_INPUTLOST
    {0x8007000Eu, {"out of memory", "there was no memory left for the effect"}},            // DIERR_OUTOFMEMORY
};

int32_t result_reporting = 0;
char result_text[EJOY_RESULT_TEXT_SIZE] = "";
int32_t result_code = 0;

} // namespace

const char* ejoy_ResultName(int32_t code)
{
    const uint32_t value = static_cast<uint32_t>(code);
    for (const RESULT_NAME& entry : result_names) {
        if (entry.code == value) {
            return entry.name;
        }
    }
    return nullptr;
}

int32_t ejoy_FormatResult(int32_t code, char* buffer, int32_t size)
{
    if (buffer == nullptr || size < 1) {
        return -1;
    }
    const char* name = ejoy_ResultName(code);
    if (name != nullptr) {
        std::snprintf(buffer, static_cast<size_t>(size), "%s", name);
    } else {
        std::snprintf(buffer, static_cast<size_t>(size), "<%ld ($%8.8lx)>", static_cast<long>(code),
                      static_cast<unsigned long>(static_cast<uint32_t>(code)));
    }
    return 0;
}

void ejoy_ReportResult(const char* context, int32_t code)
{
    if (result_reporting == 0) {
        return;
    }
    result_code = code;
    char name[64];
    ejoy_FormatResult(code, name, static_cast<int32_t>(sizeof name));
    if (context != nullptr) {
        std::snprintf(result_text, sizeof result_text, "%s : %s", context, name);
    } else {
        std::snprintf(result_text, sizeof result_text, "%s", name);
    }
}

void ejoy_SetReporting(int32_t on) { result_reporting = on != 0 ? 1 : 0; }

const char* ejoy_GetLastResult(void) { return result_text; }

int32_t ejoy_GetLastResultCode(void) { return result_code; }

EJOY_ANSWER_WORDS ejoy_AnswerWords(int32_t code)
{
    const uint32_t value = static_cast<uint32_t>(code);
    // DI_OK, DI_DOWNLOADSKIPPED, DI_EFFECTRESTARTED, DI_TRUNCATED,
    // DI_TRUNCATEDANDRESTARTED: the successes a start counts as accepted.
    if (value == 0x0u || value == 0x3u || value == 0x4u || value == 0x8u || value == 0xCu) {
        return {"played", "the stick took the effect"};
    }
    for (const ANSWER_TEXT& entry : answer_texts) {
        if (entry.code == value) {
            return entry.words;
        }
    }
    return {"failed", "the stick gave an unexpected answer"};
}
