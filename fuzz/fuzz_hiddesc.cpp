// Feeds arbitrary bytes to the report descriptor parser and the PID doctor:
// neither may crash, read or write out of bounds, or leave a record that
// points outside itself.
#include <cstdint>
#include <cstdlib>

#include "diagnose/doctor.h"
#include "diagnose/hiddesc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int32_t length = size > 65536 ? 65536 : static_cast<int32_t>(size);
    static HIDDESC desc;
    if (hiddesc_Parse(data, length, &desc) == 0) {
        if (desc.error != HIDDESC_OK) std::abort();
        for (int32_t f = 0; f < desc.fieldCount; f++) {
            const HIDDESC_FIELD& field = desc.fields[f];
            if (field.report < 0 || field.report >= desc.reportCount) std::abort();
            if (field.usagesGiven < 1 || field.firstUsage + field.usagesGiven > desc.usageCount) std::abort();
            if (field.collection >= desc.collectionCount) std::abort();
        }
    } else if (desc.error <= HIDDESC_OK || desc.error >= HIDDESC_ERR_COUNT) {
        std::abort();
    }
    static DOCTOR_VERDICT verdict;
    doctor_Examine(data, length, &verdict);
    if (verdict.findingCount < 0 || verdict.findingCount > DOCTOR_MAX_FINDINGS) std::abort();
    return 0;
}
