#include "diagnose/doctor.h"

#include <cstdarg>
#include <cstring>

const char* const DOCTOR_EFFECT_TYPE_NAMES[DOCTOR_EFFECT_TYPES] = {
    "constant", "ramp", "square", "sine", "triangle", "saw up", "saw down", "spring", "damper", "inertia", "friction"};

namespace {

// The driver's report table, mandatory ones first. Device Control is known
// by its selector's usage (0x96), the collection its only field sits in.
struct ReportKind {
    uint32_t usage;
    const char* name;
};
const ReportKind kReports[DOCTOR_REPORT_KINDS] = {
    {0x21, "Set Effect"},     {0x77, "Effect Operation"}, {0x7D, "Device Gain"},        {0x7F, "PID Pool"},
    {0x89, "PID Block Load"}, {0x90, "PID Block Free"},   {0x96, "PID Device Control"}, {0xAB, "Create New Effect"},
    {0x5A, "Set Envelope"},   {0x5F, "Set Condition"},    {0x6E, "Set Periodic"},       {0x73, "Set Constant Force"},
    {0x74, "Set Ramp Force"},
};
enum {
    kSetEffect,
    kEffectOperation,
    kDeviceGain,
    kPool,
    kBlockLoad,
    kBlockFree,
    kDeviceControl,
    kCreateNewEffect,
    kSetEnvelope,
    kSetCondition,
    kSetPeriodic,
    kSetConstant,
    kSetRamp
};

const uint8_t kEffectTypeUsages[DOCTOR_EFFECT_TYPES] = {0x26, 0x27, 0x30, 0x31, 0x32, 0x33,
                                                        0x34, 0x40, 0x41, 0x42, 0x43};
enum { kConstant = 1 << 0, kRamp = 1 << 1, kPeriodic = 0x7C, kCondition = 0x780 };

// What each missing report costs, in words.
const char* const kMissingReport[DOCTOR_REPORT_KINDS] = {
    "no effect can be described",
    "no effect can be started or stopped",
    "the overall strength could not be set",
    "the device's effect memory could not be read",
    "no effect can be loaded",
    "no effect can be freed",
    "the actuators can be neither reset nor enabled",
    "no effect can be created",
    "constant, ramp and periodic effects cannot play",
    "spring, damper, friction and inertia cannot play",
    "square, sine, triangle and saw-tooth effects cannot play",
    "constant forces cannot play",
    "ramp forces cannot play",
};

constexpr uint32_t Pid(uint32_t id) { return (HIDDESC_PAGE_PID << 16) | id; }

void Add(DOCTOR_VERDICT* verdict, int32_t severity, const char* key, const char* quirk, const char* format, ...)
{
    if (verdict->findingCount >= DOCTOR_MAX_FINDINGS) return;
    DOCTOR_FINDING& finding = verdict->findings[verdict->findingCount++];
    finding.severity = severity;
    std::snprintf(finding.key, sizeof finding.key, "%s", key);
    va_list args;
    va_start(args, format);
    std::vsnprintf(finding.text, sizeof finding.text, format, args);
    va_end(args);
    finding.quirk = quirk;
    if (severity == DOCTOR_REFUSED) verdict->refused = 1;
}

// The driver's lookup: the report whose first field's logical collection
// has the usage, else whose first usage sits in a collection right after a
// logical collection with the usage.
int32_t FindPidReport(const HIDDESC* desc, uint32_t usage)
{
    int32_t viaCollection = -1;
    for (int32_t type = HIDDESC_OUTPUT; type <= HIDDESC_FEATURE; type++) {
        for (int32_t r = 0; r < desc->reportCount; r++) {
            if (desc->reports[r].type != type) continue;
            const HIDDESC_FIELD* first = nullptr;
            for (int32_t f = 0; f < desc->fieldCount && first == nullptr; f++)
                if (desc->fields[f].report == r) first = &desc->fields[f];
            if (first == nullptr) continue;
            if (first->logical == Pid(usage)) return r;
            const int32_t c = first->firstUsageCollection;
            if (viaCollection < 0 && c > 0 && desc->collections[c - 1].type == HIDDESC_LOGICAL &&
                desc->collections[c - 1].usage == Pid(usage))
                viaCollection = r;
        }
    }
    return viaCollection;
}

// Where the driver finds a value usage: 1 in a field it accepts, 2 only in
// fields it skips (more usages than the report count), 0 nowhere.
int32_t FindUsage(const HIDDESC* desc, int32_t report, uint32_t id)
{
    int32_t skipped = 0;
    for (int32_t f = 0; f < desc->fieldCount; f++) {
        const HIDDESC_FIELD& field = desc->fields[f];
        if (field.report != report) continue;
        for (int32_t u = 0; u < field.usageCount; u++) {
            if (hiddesc_FieldUsage(desc, &field, u) != Pid(id)) continue;
            if (field.usageCount == static_cast<int32_t>(field.reportCount)) return 1;
            skipped = 1;
        }
    }
    return skipped != 0 ? 2 : 0;
}

// The selector field of a report (its logical collection's usage is id).
const HIDDESC_FIELD* FindSelector(const HIDDESC* desc, int32_t report, uint32_t id)
{
    if (report < 0) return nullptr;
    for (int32_t f = 0; f < desc->fieldCount; f++) {
        const HIDDESC_FIELD& field = desc->fields[f];
        if (field.report == report && field.logical == Pid(id) && field.reportCount > 0) return &field;
    }
    return nullptr;
}

int32_t SelectorHas(const HIDDESC* desc, const HIDDESC_FIELD* field, uint32_t id)
{
    for (int32_t u = 0; field != nullptr && u < field->usageCount; u++)
        if (hiddesc_FieldUsage(desc, field, u) == Pid(id)) return u + 1;
    return 0;
}

const char* UsageName(uint32_t id)
{
    const char* name = hiddesc_PidUsageName(id);
    return name != nullptr ? name : "?";
}

// Checks the value usages a report must hold; gives the number missing and
// adds a finding for each.
int32_t CheckUsages(const HIDDESC* desc, DOCTOR_VERDICT* verdict, int32_t kind, int32_t report, const uint8_t* usages,
                    int32_t count, int32_t severity, const char* consequence)
{
    int32_t missing = 0;
    for (int32_t i = 0; i < count; i++) {
        const int32_t where = FindUsage(desc, report, usages[i]);
        if (where == 1) continue;
        missing++;
        char key[40];
        std::snprintf(key, sizeof key, "missing-usage:%02X", usages[i]);
        // The two usages the driver learnt to do without (Linux 6.15): it
        // notices them missing and sets its quirk itself.
        const char* quirk = nullptr;
        const char* later = "";
        if (usages[i] == 0xA7) {
            quirk = "HID_PIDFF_QUIRK_MISSING_DELAY";
            later = " (Linux 6.15 and later notice that and leave the delay out)";
        }
        if (usages[i] == 0x23) {
            quirk = "HID_PIDFF_QUIRK_MISSING_PBO";
            later = " (Linux 6.15 and later notice that and play them on the first axis only)";
        }
        if (where == 2)
            Add(verdict, severity, key, quirk,
                "%s (0x%02X) in %s sits in a field with more usages than its report count, which the driver "
                "skips: %s%s",
                UsageName(usages[i]), usages[i], kReports[kind].name, consequence, later);
        else
            Add(verdict, severity, key, quirk, "no %s (0x%02X) in %s: %s%s", UsageName(usages[i]), usages[i],
                kReports[kind].name, consequence, later);
    }
    return missing;
}

void Examine(const HIDDESC* desc, DOCTOR_VERDICT* verdict)
{
    int32_t found[DOCTOR_REPORT_KINDS];
    for (int32_t k = 0; k < DOCTOR_REPORT_KINDS; k++) {
        found[k] = FindPidReport(desc, kReports[k].usage);
        DOCTOR_PID_REPORT& row = verdict->reports[k];
        row.usage = kReports[k].usage;
        row.name = kReports[k].name;
        row.mandatory = k < DOCTOR_MANDATORY_KINDS ? 1 : 0;
        row.declared = found[k] >= 0 ? 1 : 0;
        row.type = found[k] >= 0 ? desc->reports[found[k]].type : -1;
        row.id = found[k] >= 0 ? desc->reports[found[k]].id : -1;
        if (found[k] >= 0) continue;
        char key[40];
        std::snprintf(key, sizeof key, "missing-report:%s", kReports[k].name);
        if (k < DOCTOR_MANDATORY_KINDS)
            Add(verdict, DOCTOR_REFUSED, key, nullptr,
                "no %s report (0x%02X): the driver refuses the device, it gets no force feedback at all (%s)",
                kReports[k].name, kReports[k].usage, kMissingReport[k]);
        else
            Add(verdict, DOCTOR_LOSS, key, nullptr, "no %s report (0x%02X): %s", kReports[k].name, kReports[k].usage,
                kMissingReport[k]);
    }
    if (verdict->refused != 0) return; // the driver stops at the first missing mandatory report

    // The mandatory layouts, in the driver's order.
    static const uint8_t kSetEffectUsages[] = {0x22, 0x50, 0x52, 0x53, 0x54, 0x56, 0xA7};
    CheckUsages(desc, verdict, kSetEffect, found[kSetEffect], kSetEffectUsages, 7, DOCTOR_REFUSED,
                "the driver refuses the device");
    static const uint8_t kBlockIndex[] = {0x22};
    CheckUsages(desc, verdict, kBlockLoad, found[kBlockLoad], kBlockIndex, 1, DOCTOR_REFUSED,
                "the driver refuses the device");
    static const uint8_t kOperationUsages[] = {0x22, 0x7C};
    CheckUsages(desc, verdict, kEffectOperation, found[kEffectOperation], kOperationUsages, 2, DOCTOR_REFUSED,
                "the driver refuses the device");
    CheckUsages(desc, verdict, kBlockFree, found[kBlockFree], kBlockIndex, 1, DOCTOR_REFUSED,
                "the driver refuses the device");
    static const uint8_t kEnvelopeUsages[] = {0x22, 0x5B, 0x5C, 0x5D, 0x5E};
    const int32_t envelopeOk =
        CheckUsages(desc, verdict, kSetEnvelope, found[kSetEnvelope], kEnvelopeUsages, found[kSetEnvelope] >= 0 ? 5 : 0,
                    DOCTOR_LOSS, "constant, ramp and periodic effects cannot play") == 0 &&
        found[kSetEnvelope] >= 0;

    // The selectors.
    const HIDDESC_FIELD* createType = FindSelector(desc, found[kCreateNewEffect], 0x25);
    const HIDDESC_FIELD* setType = FindSelector(desc, found[kSetEffect], 0x25);
    const HIDDESC_FIELD* direction = FindSelector(desc, found[kSetEffect], 0x57);
    const HIDDESC_FIELD* control = FindSelector(desc, found[kDeviceControl], 0x96);
    const HIDDESC_FIELD* loadStatus = FindSelector(desc, found[kBlockLoad], 0x8B);
    const HIDDESC_FIELD* operation = FindSelector(desc, found[kEffectOperation], 0x78);
    if (createType == nullptr || createType->logicalMinimum != 1 || setType == nullptr || setType->logicalMinimum != 1)
        Add(verdict, DOCTOR_REFUSED, "effect-type-list", nullptr,
            "no Effect Type selector (0x25) with lowest value 1 in both Set Effect and Create New Effect: the "
            "driver refuses the device");
    if (direction == nullptr)
        Add(verdict, DOCTOR_REFUSED, "direction", nullptr,
            "no Direction (0x57) in Set Effect: the driver refuses the device");
    if (control == nullptr)
        Add(verdict, DOCTOR_REFUSED, "device-control", nullptr,
            "no PID Device Control selector (0x96): the driver refuses the device");
    else if (control->logicalMinimum != 1)
        Add(verdict, DOCTOR_REFUSED, "device-control-minimum", "HID_PIDFF_QUIRK_PERMISSIVE_CONTROL",
            "the PID Device Control selector's lowest value is %d, not 1: the driver refuses the device",
            control->logicalMinimum);
    if (loadStatus == nullptr || loadStatus->logicalMinimum != 1 || SelectorHas(desc, loadStatus, 0x8C) == 0 ||
        SelectorHas(desc, loadStatus, 0x8D) == 0)
        Add(verdict, DOCTOR_REFUSED, "block-load-status", nullptr,
            "no Block Load Status selector (0x8B, lowest value 1) with Block Load Success and Block Load Full: "
            "the driver refuses the device");
    if (operation == nullptr || operation->logicalMinimum != 1 || SelectorHas(desc, operation, 0x79) == 0 ||
        SelectorHas(desc, operation, 0x7B) == 0)
        Add(verdict, DOCTOR_REFUSED, "effect-operation", nullptr,
            "no Effect Operation selector (0x78, lowest value 1) with Op Effect Start and Op Effect Stop: the "
            "driver refuses the device");
    if (control != nullptr && (SelectorHas(desc, control, 0x97) == 0 || SelectorHas(desc, control, 0x9A) == 0))
        Add(verdict, DOCTOR_LOSS, "device-control-keys", nullptr,
            "the PID Device Control selector lacks DC Enable Actuators (0x97) or DC Device Reset (0x9A): the "
            "driver cannot reset the device or switch its actuators on");

    // The effect types, as both selectors must list them alike.
    int32_t types = 0;
    if (createType != nullptr && setType != nullptr) {
        for (int32_t t = 0; t < DOCTOR_EFFECT_TYPES; t++) {
            const int32_t index = SelectorHas(desc, createType, kEffectTypeUsages[t]);
            if (index == 0) continue;
            if (hiddesc_FieldUsage(desc, setType, index - 1) != Pid(kEffectTypeUsages[t])) {
                Add(verdict, DOCTOR_REFUSED, "effect-type-order", nullptr,
                    "the Effect Type lists of Set Effect and Create New Effect differ at %s: the driver refuses "
                    "the device",
                    DOCTOR_EFFECT_TYPE_NAMES[t]);
                break;
            }
            types |= 1 << t;
        }
        if (types == 0)
            Add(verdict, DOCTOR_REFUSED, "no-effect-types", nullptr,
                "the Effect Type list names no effect type the driver knows: the driver refuses the device");
    }
    if (verdict->refused != 0) return;

    // The optional kinds, each lost without its report's layout.
    if (envelopeOk == 0 && found[kSetEnvelope] >= 0) types &= ~(kConstant | kRamp | kPeriodic);
    if (found[kSetEnvelope] < 0) types &= ~(kConstant | kRamp | kPeriodic);
    static const uint8_t kConstantUsages[] = {0x22, 0x70};
    if ((types & kConstant) != 0 &&
        (found[kSetConstant] < 0 || CheckUsages(desc, verdict, kSetConstant, found[kSetConstant], kConstantUsages, 2,
                                                DOCTOR_LOSS, "constant forces cannot play") > 0))
        types &= ~kConstant;
    static const uint8_t kRampUsages[] = {0x22, 0x75, 0x76};
    if ((types & kRamp) != 0 &&
        (found[kSetRamp] < 0 || CheckUsages(desc, verdict, kSetRamp, found[kSetRamp], kRampUsages, 3, DOCTOR_LOSS,
                                            "ramp forces cannot play") > 0))
        types &= ~kRamp;
    static const uint8_t kConditionUsages[] = {0x22, 0x23, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65};
    if ((types & kCondition) != 0 &&
        (found[kSetCondition] < 0 ||
         CheckUsages(desc, verdict, kSetCondition, found[kSetCondition], kConditionUsages, 8, DOCTOR_LOSS,
                     "the driver drops spring, damper, friction and inertia") > 0))
        types &= ~kCondition;
    static const uint8_t kPeriodicUsages[] = {0x22, 0x70, 0x6F, 0x71, 0x72};
    if ((types & kPeriodic) != 0 &&
        (found[kSetPeriodic] < 0 || CheckUsages(desc, verdict, kSetPeriodic, found[kSetPeriodic], kPeriodicUsages, 5,
                                                DOCTOR_LOSS, "the periodic waves cannot play") > 0))
        types &= ~kPeriodic;
    verdict->effectTypes = types;

    static const uint8_t kGainUsage[] = {0x7E};
    CheckUsages(desc, verdict, kDeviceGain, found[kDeviceGain], kGainUsage, 1, DOCTOR_LOSS,
                "the gain setting is ignored");
    if (FindUsage(desc, found[kPool], 0x83) != 1)
        Add(verdict, DOCTOR_NOTE, "missing-usage:83", nullptr,
            "no Simultaneous Effects Max (0x83) in PID Pool: the driver cannot tell how many effects play at once");
}

} // namespace

void doctor_Examine(const uint8_t* bytes, int32_t length, DOCTOR_VERDICT* verdict)
{
    if (verdict == nullptr) return;
    std::memset(verdict, 0, sizeof *verdict);
    // The parsed descriptor is large: it lives with the program, not on the stack.
    static HIDDESC desc;
    if (hiddesc_Parse(bytes, length, &desc) != 0) {
        verdict->parseError = desc.error;
        verdict->parseOffset = desc.errorOffset;
        verdict->pid = desc.pidDeclared;
        Add(verdict, DOCTOR_NOTE, "unparsable", nullptr,
            "the report descriptor cannot be read: %s (at byte %d of %d); the kernel's HID core would refuse it too",
            hiddesc_ErrorText(desc.error), desc.errorOffset, length);
        return;
    }
    verdict->parsed = 1;
    verdict->pid = desc.pidDeclared;
    if (verdict->pid == 0) return;
    Examine(&desc, verdict);
    if (verdict->refused != 0) verdict->effectTypes = 0;
}

const DOCTOR_FINDING* doctor_Find(const DOCTOR_VERDICT* verdict, const char* key)
{
    if (verdict == nullptr || key == nullptr) return nullptr;
    for (int32_t i = 0; i < verdict->findingCount; i++)
        if (std::strcmp(verdict->findings[i].key, key) == 0) return &verdict->findings[i];
    return nullptr;
}

namespace {
const char* const kSeverityNames[] = {"note", "loss", "refused"};

// The quirks Linux 6.15's driver sets by itself when it finds the usage
// missing; the others it takes only by device id.
int32_t SetByDriver(const char* quirk)
{
    return quirk != nullptr && (std::strcmp(quirk, "HID_PIDFF_QUIRK_MISSING_DELAY") == 0 ||
                                std::strcmp(quirk, "HID_PIDFF_QUIRK_MISSING_PBO") == 0);
}
const char* TypeName(int32_t type) { return type == HIDDESC_OUTPUT ? "output" : "feature"; }
} // namespace

void doctor_PrintText(const DOCTOR_VERDICT* verdict, const char* indent, FILE* out)
{
    if (verdict == nullptr || out == nullptr) return;
    if (indent == nullptr) indent = "";
    if (verdict->parsed == 0) {
        for (int32_t i = 0; i < verdict->findingCount; i++)
            std::fprintf(out, "%s%s\n", indent, verdict->findings[i].text);
        return;
    }
    if (verdict->pid == 0) {
        std::fprintf(out,
                     "%sThe descriptor declares no Physical Interface Device usage: not a PID force-feedback "
                     "device.\n",
                     indent);
        return;
    }
    std::fprintf(out, "%sPID reports the kernel's driver needs:\n", indent);
    for (int32_t k = 0; k < DOCTOR_REPORT_KINDS; k++) {
        const DOCTOR_PID_REPORT& row = verdict->reports[k];
        if (k == DOCTOR_MANDATORY_KINDS) std::fprintf(out, "%sPID reports it uses when present:\n", indent);
        if (row.declared != 0)
            std::fprintf(out, "%s  %-20s declared (%s report %d)\n", indent, row.name, TypeName(row.type), row.id);
        else
            std::fprintf(out, "%s  %-20s MISSING\n", indent, row.name);
    }
    if (verdict->refused == 0) {
        std::fprintf(out, "%sEffect types the driver offers:", indent);
        int32_t listed = 0;
        for (int32_t t = 0; t < DOCTOR_EFFECT_TYPES; t++)
            if ((verdict->effectTypes >> t) & 1)
                std::fprintf(out, "%s %s", listed++ > 0 ? "," : "", DOCTOR_EFFECT_TYPE_NAMES[t]);
        std::fputs(listed > 0 ? "\n" : " none\n", out);
    }
    if (verdict->findingCount == 0) {
        std::fprintf(out, "%sFindings: none; the driver can use every report it knows.\n", indent);
        return;
    }
    std::fprintf(out, "%sFindings:\n", indent);
    int32_t refusedForGood = 0; // refusals Linux 6.15 does not get past by itself
    for (int32_t i = 0; i < verdict->findingCount; i++) {
        const DOCTOR_FINDING& finding = verdict->findings[i];
        std::fprintf(out, "%s  [%s] %s\n", indent, kSeverityNames[finding.severity], finding.text);
        if (SetByDriver(finding.quirk))
            std::fprintf(out, "%s    driver quirk: %s, which Linux 6.15 and later set by themselves\n", indent,
                         finding.quirk);
        else if (finding.quirk != nullptr)
            std::fprintf(out, "%s    a driver quirk would help: %s (Linux 6.15 and later, by device id)\n", indent,
                         finding.quirk);
        if (finding.severity == DOCTOR_REFUSED && !SetByDriver(finding.quirk)) refusedForGood = 1;
    }
    if (verdict->refused != 0 && refusedForGood != 0)
        std::fprintf(out, "%sVerdict: the kernel's PID driver gives this device no force feedback.\n", indent);
    else if (verdict->refused != 0)
        std::fprintf(out,
                     "%sVerdict: before Linux 6.15 the kernel's PID driver gives this device no force feedback; "
                     "6.15 and later take it.\n",
                     indent);
}

void doctor_JsonString(const char* text, FILE* out)
{
    std::fputc('"', out);
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(text != nullptr ? text : ""); *at != '\0';
         at++) {
        if (*at == '"' || *at == '\\')
            std::fprintf(out, "\\%c", *at);
        else if (*at < 0x20 || *at == 0x7F)
            std::fprintf(out, "\\u%04x", *at);
        else
            std::fputc(*at, out);
    }
    std::fputc('"', out);
}

void doctor_PrintJson(const DOCTOR_VERDICT* verdict, FILE* out)
{
    if (verdict == nullptr || out == nullptr) return;
    std::fprintf(out, "{\"parsed\":%s,\"pid\":%s,\"refused\":%s", verdict->parsed ? "true" : "false",
                 verdict->pid ? "true" : "false", verdict->refused ? "true" : "false");
    if (verdict->parsed == 0) {
        std::fputs(",\"parseError\":", out);
        doctor_JsonString(hiddesc_ErrorText(verdict->parseError), out);
        std::fprintf(out, ",\"parseOffset\":%d", verdict->parseOffset);
    }
    std::fputs(",\"reports\":[", out);
    for (int32_t k = 0; verdict->parsed != 0 && verdict->pid != 0 && k < DOCTOR_REPORT_KINDS; k++) {
        const DOCTOR_PID_REPORT& row = verdict->reports[k];
        std::fprintf(out, "%s{\"name\":\"%s\",\"usage\":%u,\"mandatory\":%s,\"declared\":%s", k > 0 ? "," : "",
                     row.name, row.usage, row.mandatory ? "true" : "false", row.declared ? "true" : "false");
        if (row.declared != 0) std::fprintf(out, ",\"type\":\"%s\",\"id\":%d", TypeName(row.type), row.id);
        std::fputs("}", out);
    }
    std::fputs("],\"effectTypes\":[", out);
    int32_t listed = 0;
    for (int32_t t = 0; t < DOCTOR_EFFECT_TYPES; t++)
        if ((verdict->effectTypes >> t) & 1)
            std::fprintf(out, "%s\"%s\"", listed++ > 0 ? "," : "", DOCTOR_EFFECT_TYPE_NAMES[t]);
    std::fputs("],\"findings\":[", out);
    for (int32_t i = 0; i < verdict->findingCount; i++) {
        const DOCTOR_FINDING& finding = verdict->findings[i];
        std::fprintf(out, "%s{\"severity\":\"%s\",\"key\":", i > 0 ? "," : "", kSeverityNames[finding.severity]);
        doctor_JsonString(finding.key, out);
        std::fputs(",\"text\":", out);
        doctor_JsonString(finding.text, out);
        std::fputs(",\"quirk\":", out);
        if (finding.quirk != nullptr)
            doctor_JsonString(finding.quirk, out);
        else
            std::fputs("null", out);
        std::fputs("}", out);
    }
    std::fputs("]}", out);
}

int32_t doctor_Describe(const char* eventNode, int32_t json, const char* indent, FILE* out)
{
    if (out == nullptr) return 0;
    if (indent == nullptr) indent = "";
    // Both records are large: they live with the program, not on the stack.
    static DIAGDEV device;
    static DOCTOR_VERDICT verdict;
    diagdev_Collect(eventNode, &device);
    if (device.isHid != 0) doctor_Examine(device.descriptor, device.descriptorLength, &verdict);
    if (json != 0) {
        std::fputs("{\"node\":", out);
        doctor_JsonString(device.node, out);
        std::fputs(",\"name\":", out);
        doctor_JsonString(device.name, out);
        std::fputs(",\"kernel\":", out);
        doctor_JsonString(device.kernel, out);
        std::fputs(",\"driver\":", out);
        doctor_JsonString(device.driver, out);
        std::fputs(",\"busDriver\":", out);
        doctor_JsonString(device.busDriver, out);
        std::fprintf(out, ",\"bustype\":%u,\"vendor\":%u,\"product\":%u,\"hid\":%s,\"descriptorBytes\":%d,\"verdict\":",
                     device.bustype, device.vendor, device.product, device.isHid ? "true" : "false",
                     device.descriptorLength);
        if (device.isHid != 0)
            doctor_PrintJson(&verdict, out);
        else
            std::fputs("null", out);
        std::fputs("}", out);
        return device.isHid;
    }
    std::fprintf(out, "%sdevice:      %s (%s)\n", indent, device.name[0] != '\0' ? device.name : "unknown",
                 device.node);
    std::fprintf(out, "%skernel:      Linux %s\n", indent, device.kernel);
    if (device.busDriver[0] != '\0')
        std::fprintf(out, "%sdriver:      %s (on %s)\n", indent, device.driver, device.busDriver);
    else
        std::fprintf(out, "%sdriver:      %s\n", indent, device.driver[0] != '\0' ? device.driver : "none found");
    std::fprintf(out, "%sids:         bus %04x vendor %04x product %04x version %04x\n", indent, device.bustype,
                 device.vendor, device.product, device.version);
    if (device.isHid == 0) {
        std::fprintf(out, "%sdescriptor:  none: not a HID device, so there is no HID descriptor to examine\n", indent);
        return 0;
    }
    std::fprintf(out, "%sdescriptor:  %d bytes (%s/report_descriptor)\n", indent, device.descriptorLength,
                 device.hidPath);
    doctor_PrintText(&verdict, indent, out);
    return 1;
}
