#include "diagnose/hiddesc.h"

namespace {

// The kernel's limits on one field and one report.
constexpr uint32_t kMaxReportSize = 256;
constexpr uint32_t kMaxReportCount = 12288;
constexpr uint32_t kMaxReportBytes = 8192;

enum ItemType { kMain = 0, kGlobal = 1, kLocal = 2, kReserved = 3 };

struct GlobalState {
    uint32_t usagePage;
    int32_t logicalMinimum;
    int32_t logicalMaximum;
    uint32_t reportSize;
    uint32_t reportCount;
    int32_t reportId;
};

struct LocalState {
    uint32_t usage[HIDDESC_MAX_LOCAL_USAGES];
    uint8_t extended[HIDDESC_MAX_LOCAL_USAGES]; // 1: given with its page (4 bytes)
    int32_t collection[HIDDESC_MAX_LOCAL_USAGES];
    int32_t count;
    uint32_t usageMinimum;
    int32_t minimumExtended;
};

struct Parser {
    HIDDESC* desc;
    GlobalState global;
    GlobalState stack[HIDDESC_MAX_DEPTH];
    int32_t stackDepth;
    LocalState local;
    int32_t open[HIDDESC_MAX_DEPTH]; // open collections, innermost last
    int32_t openCount;
};

uint32_t Unsigned(const uint8_t* data, int32_t size)
{
    uint32_t value = 0;
    for (int32_t i = 0; i < size; i++) value |= static_cast<uint32_t>(data[i]) << (8 * i);
    return value;
}

int32_t Signed(const uint8_t* data, int32_t size)
{
    const uint32_t value = Unsigned(data, size);
    if (size == 1) return static_cast<int8_t>(value);
    if (size == 2) return static_cast<int16_t>(value);
    return static_cast<int32_t>(value);
}

int32_t Fail(Parser* parser, int32_t error, int32_t offset)
{
    parser->desc->error = error;
    parser->desc->errorOffset = offset;
    return -1;
}

int32_t InnermostOpen(const Parser* parser) { return parser->openCount > 0 ? parser->open[parser->openCount - 1] : -1; }

uint32_t InnermostOfType(const Parser* parser, int32_t type)
{
    for (int32_t i = parser->openCount - 1; i >= 0; i--) {
        const HIDDESC_COLLECTION& collection = parser->desc->collections[parser->open[i]];
        if (collection.type == type) return collection.usage;
    }
    return 0;
}

int32_t AddUsage(Parser* parser, uint32_t usage, int32_t extended)
{
    LocalState& local = parser->local;
    if (local.count >= HIDDESC_MAX_LOCAL_USAGES) return -1;
    if (extended == 0) usage = (parser->global.usagePage << 16) | (usage & 0xFFFF);
    if ((usage >> 16) == HIDDESC_PAGE_PID) parser->desc->pidDeclared = 1;
    local.usage[local.count] = usage;
    local.extended[local.count] = static_cast<uint8_t>(extended);
    local.collection[local.count] = InnermostOpen(parser);
    local.count++;
    return 0;
}

// A Usage Page given after its usages applies to them: the last usages
// that do not carry the current page yet take it.
void ApplyLastPage(Parser* parser)
{
    LocalState& local = parser->local;
    const uint32_t page = parser->global.usagePage;
    for (int32_t i = local.count - 1; i >= 0; i--) {
        if (local.extended[i] != 0) continue;
        if ((local.usage[i] >> 16) == page) break;
        local.usage[i] = (page << 16) | (local.usage[i] & 0xFFFF);
        if (page == HIDDESC_PAGE_PID) parser->desc->pidDeclared = 1;
    }
}

int32_t ReportIndex(Parser* parser, int32_t type, int32_t id)
{
    HIDDESC* desc = parser->desc;
    const int32_t found = hiddesc_FindReport(desc, type, id);
    if (found >= 0) return found;
    if (desc->reportCount >= HIDDESC_MAX_REPORTS) return -1;
    HIDDESC_REPORT& report = desc->reports[desc->reportCount];
    report.type = type;
    report.id = id;
    report.bits = 0;
    report.fieldCount = 0;
    return desc->reportCount++;
}

int32_t MainField(Parser* parser, int32_t type, uint32_t flags, int32_t offset)
{
    HIDDESC* desc = parser->desc;
    const GlobalState& global = parser->global;
    ApplyLastPage(parser);
    const int32_t report = ReportIndex(parser, type, global.reportId);
    if (report < 0) return Fail(parser, HIDDESC_ERR_TOO_MANY, offset);
    HIDDESC_REPORT& record = desc->reports[report];
    const uint32_t bitOffset = record.bits;
    record.bits += global.reportSize * global.reportCount;
    if (record.bits > kMaxReportBytes * 8) return Fail(parser, HIDDESC_ERR_REPORT_TOO_LONG, offset);

    const LocalState& local = parser->local;
    if (local.count == 0) return 0; // padding: bits, no field
    const int32_t usages = static_cast<uint32_t>(local.count) > global.reportCount
                               ? local.count
                               : static_cast<int32_t>(global.reportCount);
    // Only the usages given are stored; the repeated last one is implied.
    if (desc->fieldCount >= HIDDESC_MAX_FIELDS || desc->usageCount + local.count > HIDDESC_MAX_USAGES)
        return Fail(parser, HIDDESC_ERR_TOO_MANY, offset);
    HIDDESC_FIELD& field = desc->fields[desc->fieldCount++];
    field.report = report;
    field.flags = flags;
    field.logicalMinimum = global.logicalMinimum;
    field.logicalMaximum = global.logicalMaximum;
    field.reportSize = global.reportSize;
    field.reportCount = global.reportCount;
    field.bitOffset = bitOffset;
    field.firstUsage = desc->usageCount;
    field.usageCount = usages;
    field.usagesGiven = local.count;
    field.logical = InnermostOfType(parser, HIDDESC_LOGICAL);
    field.application = InnermostOfType(parser, HIDDESC_APPLICATION);
    field.collection = InnermostOpen(parser);
    field.firstUsageCollection = local.collection[0];
    for (int32_t i = 0; i < local.count; i++) desc->usages[desc->usageCount++] = local.usage[i];
    record.fieldCount++;
    return 0;
}

int32_t MainItem(Parser* parser, uint32_t tag, uint32_t data, int32_t offset)
{
    HIDDESC* desc = parser->desc;
    switch (tag) {
    case 0x8:
        return MainField(parser, HIDDESC_INPUT, data, offset);
    case 0x9:
        return MainField(parser, HIDDESC_OUTPUT, data, offset);
    case 0xB:
        return MainField(parser, HIDDESC_FEATURE, data, offset);
    case 0xA: {
        if (parser->openCount >= HIDDESC_MAX_DEPTH) return Fail(parser, HIDDESC_ERR_TOO_DEEP, offset);
        if (desc->collectionCount >= HIDDESC_MAX_COLLECTIONS) return Fail(parser, HIDDESC_ERR_TOO_MANY, offset);
        ApplyLastPage(parser);
        HIDDESC_COLLECTION& collection = desc->collections[desc->collectionCount];
        collection.type = static_cast<int32_t>(data & 0xFF);
        // A collection takes the first usage given for it.
        collection.usage = parser->local.count > 0 ? parser->local.usage[0] : 0;
        collection.parent = InnermostOpen(parser);
        collection.depth = parser->openCount;
        parser->open[parser->openCount++] = desc->collectionCount++;
        return 0;
    }
    case 0xC:
        if (parser->openCount == 0) return Fail(parser, HIDDESC_ERR_END_WITHOUT_OPEN, offset);
        parser->openCount--;
        return 0;
    default:
        return 0; // the kernel passes over unknown main items too
    }
}

int32_t GlobalItem(Parser* parser, uint32_t tag, const uint8_t* data, int32_t size, int32_t offset)
{
    GlobalState& global = parser->global;
    const uint32_t value = Unsigned(data, size);
    switch (tag) {
    case 0x0:
        global.usagePage = value & 0xFFFF;
        return 0;
    case 0x1:
        global.logicalMinimum = Signed(data, size);
        return 0;
    case 0x2:
        // Signed only when the minimum is negative, as the kernel reads it.
        global.logicalMaximum = global.logicalMinimum < 0 ? Signed(data, size) : static_cast<int32_t>(value);
        return 0;
    case 0x3: // physical minimum, maximum, unit exponent, unit: not needed here
    case 0x4:
    case 0x5:
    case 0x6:
        return 0;
    case 0x7:
        if (value > kMaxReportSize) return Fail(parser, HIDDESC_ERR_REPORT_SIZE, offset);
        global.reportSize = value;
        return 0;
    case 0x8:
        if (value == 0 || value > 255) return Fail(parser, HIDDESC_ERR_REPORT_ID, offset);
        global.reportId = static_cast<int32_t>(value);
        return 0;
    case 0x9:
        if (value > kMaxReportCount) return Fail(parser, HIDDESC_ERR_REPORT_COUNT, offset);
        global.reportCount = value;
        return 0;
    case 0xA:
        if (parser->stackDepth >= HIDDESC_MAX_DEPTH) return Fail(parser, HIDDESC_ERR_TOO_DEEP, offset);
        parser->stack[parser->stackDepth++] = global;
        return 0;
    case 0xB:
        if (parser->stackDepth == 0) return Fail(parser, HIDDESC_ERR_POP_EMPTY, offset);
        global = parser->stack[--parser->stackDepth];
        return 0;
    default:
        return Fail(parser, HIDDESC_ERR_UNKNOWN_GLOBAL, offset);
    }
}

int32_t LocalItem(Parser* parser, uint32_t tag, const uint8_t* data, int32_t size, int32_t offset)
{
    LocalState& local = parser->local;
    const uint32_t value = Unsigned(data, size);
    const int32_t extended = size == 4 ? 1 : 0;
    switch (tag) {
    case 0x0:
        if (AddUsage(parser, value, extended) != 0) return Fail(parser, HIDDESC_ERR_TOO_MANY, offset);
        return 0;
    case 0x1:
        local.usageMinimum = value;
        local.minimumExtended = extended;
        return 0;
    case 0x2: {
        // A range stands for every usage in it.
        const uint32_t low = local.usageMinimum & 0xFFFF;
        const uint32_t high = value & 0xFFFF;
        for (uint32_t id = low; id <= high; id++) {
            const uint32_t usage = local.minimumExtended != 0 ? (local.usageMinimum & 0xFFFF0000u) | id : id;
            if (AddUsage(parser, usage, local.minimumExtended) != 0) return Fail(parser, HIDDESC_ERR_TOO_MANY, offset);
        }
        return 0;
    }
    default:
        return 0; // designators, strings, delimiters: not needed here
    }
}

} // namespace

int32_t hiddesc_Parse(const uint8_t* bytes, int32_t length, HIDDESC* desc)
{
    if (desc == nullptr) return -1;
    desc->error = HIDDESC_OK;
    desc->errorOffset = -1;
    desc->collectionCount = 0;
    desc->fieldCount = 0;
    desc->reportCount = 0;
    desc->usageCount = 0;
    desc->pidDeclared = 0;
    // The parser's own state is large; it lives with the program, not on the stack.
    static Parser parser;
    parser = Parser{};
    parser.desc = desc;
    if (bytes == nullptr || length < 1) return Fail(&parser, HIDDESC_ERR_EMPTY, 0);

    int32_t at = 0;
    while (at < length) {
        const int32_t offset = at;
        const uint8_t prefix = bytes[at++];
        if (prefix == 0xFE) { // long item: size, tag, data
            if (length - at < 2) return Fail(&parser, HIDDESC_ERR_TRUNCATED, offset);
            const int32_t size = bytes[at];
            if (length - at - 2 < size) return Fail(&parser, HIDDESC_ERR_TRUNCATED, offset);
            at += 2 + size;
            continue;
        }
        const int32_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        const uint32_t type = (prefix >> 2) & 3;
        const uint32_t tag = prefix >> 4;
        if (length - at < size) return Fail(&parser, HIDDESC_ERR_TRUNCATED, offset);
        const uint8_t* data = bytes + at;
        at += size;
        int32_t result = 0;
        if (type == kMain) {
            result = MainItem(&parser, tag, Unsigned(data, size), offset);
            parser.local = LocalState{}; // locals last until the next main item
            parser.local.count = 0;
        } else if (type == kGlobal)
            result = GlobalItem(&parser, tag, data, size, offset);
        else if (type == kLocal)
            result = LocalItem(&parser, tag, data, size, offset);
        if (result != 0) return -1;
    }
    if (parser.openCount > 0) return Fail(&parser, HIDDESC_ERR_UNCLOSED, length);
    return 0;
}

const char* hiddesc_ErrorText(int32_t error)
{
    static const char* const kTexts[HIDDESC_ERR_COUNT] = {
        "no error",
        "the descriptor is empty",
        "an item runs past the end of the descriptor",
        "an End Collection closes no open collection",
        "a collection is still open at the end of the descriptor",
        "collections or Push items are nested too deep",
        "a Pop item has no Push before it",
        "a report size is over 256 bits",
        "a report count is over 12288",
        "a report id is 0 or over 255",
        "a report is longer than 8192 bytes",
        "a global item has a tag that does not exist",
        "the descriptor holds more collections, fields, reports or usages than the program reads",
    };
    return error >= 0 && error < HIDDESC_ERR_COUNT ? kTexts[error] : "unknown error";
}

int32_t hiddesc_FindReport(const HIDDESC* desc, int32_t type, int32_t id)
{
    if (desc == nullptr) return -1;
    for (int32_t i = 0; i < desc->reportCount; i++) {
        if (desc->reports[i].type == type && desc->reports[i].id == id) return i;
    }
    return -1;
}

uint32_t hiddesc_FieldUsage(const HIDDESC* desc, const HIDDESC_FIELD* field, int32_t i)
{
    if (desc == nullptr || field == nullptr || i < 0 || i >= field->usageCount) return 0;
    const int32_t at = field->firstUsage + (i < field->usagesGiven ? i : field->usagesGiven - 1);
    return at >= 0 && at < desc->usageCount ? desc->usages[at] : 0;
}

const char* hiddesc_PidUsageName(uint32_t id)
{
    struct Name {
        uint8_t id;
        const char* name;
    };
    static const Name kNames[] = {
        {0x01, "Physical Interface Device"},
        {0x20, "Normal"},
        {0x21, "Set Effect Report"},
        {0x22, "Effect Block Index"},
        {0x23, "Parameter Block Offset"},
        {0x24, "ROM Flag"},
        {0x25, "Effect Type"},
        {0x26, "ET Constant Force"},
        {0x27, "ET Ramp"},
        {0x28, "ET Custom Force Data"},
        {0x30, "ET Square"},
        {0x31, "ET Sine"},
        {0x32, "ET Triangle"},
        {0x33, "ET Sawtooth Up"},
        {0x34, "ET Sawtooth Down"},
        {0x40, "ET Spring"},
        {0x41, "ET Damper"},
        {0x42, "ET Inertia"},
        {0x43, "ET Friction"},
        {0x50, "Duration"},
        {0x51, "Sample Period"},
        {0x52, "Gain"},
        {0x53, "Trigger Button"},
        {0x54, "Trigger Repeat Interval"},
        {0x55, "Axes Enable"},
        {0x56, "Direction Enable"},
        {0x57, "Direction"},
        {0x58, "Type Specific Block Offset"},
        {0x59, "Block Type"},
        {0x5A, "Set Envelope Report"},
        {0x5B, "Attack Level"},
        {0x5C, "Attack Time"},
        {0x5D, "Fade Level"},
        {0x5E, "Fade Time"},
        {0x5F, "Set Condition Report"},
        {0x60, "CP Offset"},
        {0x61, "Positive Coefficient"},
        {0x62, "Negative Coefficient"},
        {0x63, "Positive Saturation"},
        {0x64, "Negative Saturation"},
        {0x65, "Dead Band"},
        {0x66, "Download Force Sample"},
        {0x67, "Isoch Custom Force Enable"},
        {0x68, "Custom Force Data Report"},
        {0x69, "Custom Force Data"},
        {0x6A, "Custom Force Vendor Defined Data"},
        {0x6B, "Set Custom Force Report"},
        {0x6C, "Custom Force Data Offset"},
        {0x6D, "Sample Count"},
        {0x6E, "Set Periodic Report"},
        {0x6F, "Offset"},
        {0x70, "Magnitude"},
        {0x71, "Phase"},
        {0x72, "Period"},
        {0x73, "Set Constant Force Report"},
        {0x74, "Set Ramp Force Report"},
        {0x75, "Ramp Start"},
        {0x76, "Ramp End"},
        {0x77, "Effect Operation Report"},
        {0x78, "Effect Operation"},
        {0x79, "Op Effect Start"},
        {0x7A, "Op Effect Start Solo"},
        {0x7B, "Op Effect Stop"},
        {0x7C, "Loop Count"},
        {0x7D, "Device Gain Report"},
        {0x7E, "Device Gain"},
        {0x7F, "PID Pool Report"},
        {0x80, "RAM Pool Size"},
        {0x81, "ROM Pool Size"},
        {0x82, "ROM Effect Block Count"},
        {0x83, "Simultaneous Effects Max"},
        {0x84, "Pool Alignment"},
        {0x85, "PID Pool Move Report"},
        {0x86, "Move Source"},
        {0x87, "Move Destination"},
        {0x88, "Move Length"},
        {0x89, "PID Block Load Report"},
        {0x8B, "Block Load Status"},
        {0x8C, "Block Load Success"},
        {0x8D, "Block Load Full"},
        {0x8E, "Block Load Error"},
        {0x8F, "Block Handle"},
        {0x90, "PID Block Free Report"},
        {0x91, "Type Specific Block Handle"},
        {0x92, "PID State Report"},
        {0x94, "Effect Playing"},
        {0x95, "PID Device Control Report"},
        {0x96, "PID Device Control"},
        {0x97, "DC Enable Actuators"},
        {0x98, "DC Disable Actuators"},
        {0x99, "DC Stop All Effects"},
        {0x9A, "DC Device Reset"},
        {0x9B, "DC Device Pause"},
        {0x9C, "DC Device Continue"},
        {0x9F, "Device Paused"},
        {0xA0, "Actuators Enabled"},
        {0xA4, "Safety Switch"},
        {0xA5, "Actuator Override Switch"},
        {0xA6, "Actuator Power"},
        {0xA7, "Start Delay"},
        {0xA8, "Parameter Block Size"},
        {0xA9, "Device Managed Pool"},
        {0xAA, "Shared Parameter Blocks"},
        {0xAB, "Create New Effect Report"},
        {0xAC, "RAM Pool Available"},
    };
    for (const Name& name : kNames) {
        if (name.id == id) return name.name;
    }
    return nullptr;
}
