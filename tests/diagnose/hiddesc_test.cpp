// The report descriptor parser: layouts worked out by hand from the item
// encoding (prefix byte: tag << 4 | type << 2 | size code), and every way a
// descriptor can be broken.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "diagnose/hiddesc.h"
#include "pid_builder.h"

namespace {

std::unique_ptr<HIDDESC> Parse(const std::vector<uint8_t>& bytes, int32_t* result = nullptr)
{
    auto desc = std::make_unique<HIDDESC>();
    const int32_t parsed = hiddesc_Parse(bytes.data(), static_cast<int32_t>(bytes.size()), desc.get());
    if (result != nullptr) *result = parsed;
    return desc;
}

// A mouse as the boot-protocol examples lay it out: 3 buttons, 5 bits of
// padding, X and Y relative; no report ids.
const std::vector<uint8_t> kMouse = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, // desktop, mouse, application; pointer, physical
    0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01, // buttons 1..3, logical 0..1
    0x95, 0x03, 0x75, 0x01, 0x81, 0x02,                         // 3 x 1 bit, input variable
    0x95, 0x01, 0x75, 0x05, 0x81, 0x01,                         // 5 bits padding (constant)
    0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15, 0x81, 0x25, 0x7F, // X, Y, -127..127
    0x75, 0x08, 0x95, 0x02, 0x81, 0x06,                         // 2 x 8 bits, input relative
    0xC0, 0xC0};

TEST(HidDescriptor, MouseLaysOutItsFieldsAsWorkedOutByHand)
{
    int32_t result = -1;
    auto desc = Parse(kMouse, &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(desc->collectionCount, 2);
    EXPECT_EQ(desc->collections[0].type, HIDDESC_APPLICATION);
    EXPECT_EQ(desc->collections[0].usage, 0x00010002u);
    EXPECT_EQ(desc->collections[1].type, HIDDESC_PHYSICAL);
    EXPECT_EQ(desc->collections[1].parent, 0);
    ASSERT_EQ(desc->reportCount, 1);
    EXPECT_EQ(desc->reports[0].type, HIDDESC_INPUT);
    EXPECT_EQ(desc->reports[0].id, 0);
    EXPECT_EQ(desc->reports[0].bits, 3u + 5u + 16u);
    ASSERT_EQ(desc->fieldCount, 2); // the padding is no field
    const HIDDESC_FIELD& buttons = desc->fields[0];
    EXPECT_EQ(buttons.usageCount, 3);
    EXPECT_EQ(hiddesc_FieldUsage(desc.get(), &buttons, 2), 0x00090003u);
    EXPECT_EQ(buttons.bitOffset, 0u);
    const HIDDESC_FIELD& axes = desc->fields[1];
    EXPECT_EQ(axes.bitOffset, 8u);
    EXPECT_EQ(axes.logicalMinimum, -127);
    EXPECT_EQ(axes.logicalMaximum, 127);
    EXPECT_EQ(axes.flags, HIDDESC_VARIABLE | HIDDESC_RELATIVE);
    EXPECT_EQ(axes.application, 0x00010002u);
    EXPECT_EQ(desc->pidDeclared, 0);
}

TEST(HidDescriptor, UsagePagesPushPopAndRepeatedUsagesFollowTheKernelsRules)
{
    ItemWriter d;
    d.Page(0x0F);
    d.Usage(0x21);      // taken with the PID page
    d.Collection(0x02); // logical collection "Set Effect Report"
    d.Id(7);
    d.Usage(0x22);
    d.Page(0x0A); // a page after the usage applies to it at the main item
    d.Logical(0, 255);
    d.Size(8, 3);      // three values, one usage: the usage repeats
    d.Item(0xA, 1, 0); // Push
    d.Main(kOutputItem, 0x02);
    d.Size(16, 1);
    d.Item(0xB, 1, 0); // Pop: back to 8 bits x 3
    d.Usage(0x05);
    d.Main(kFeatureItem, 0x02);
    d.Item(0x0, 2, 0x00FF0001); // a four-byte usage keeps its own page
    d.Main(kFeatureItem, 0x02);
    d.End();
    int32_t result = -1;
    auto desc = Parse(d.bytes, &result);
    ASSERT_EQ(result, 0) << hiddesc_ErrorText(desc->error);
    EXPECT_EQ(desc->collections[0].usage, 0x000F0021u);
    EXPECT_EQ(desc->pidDeclared, 1);
    ASSERT_EQ(desc->fieldCount, 3);
    const HIDDESC_FIELD& out = desc->fields[0];
    EXPECT_EQ(out.usageCount, 3);
    EXPECT_EQ(out.usagesGiven, 1);
    EXPECT_EQ(hiddesc_FieldUsage(desc.get(), &out, 0), 0x000A0022u);
    EXPECT_EQ(hiddesc_FieldUsage(desc.get(), &out, 2), 0x000A0022u);
    EXPECT_EQ(out.logical, 0x000F0021u);
    EXPECT_EQ(desc->fields[1].reportSize, 8u); // Pop undid the 16
    EXPECT_EQ(desc->fields[1].reportCount, 3u);
    EXPECT_EQ(hiddesc_FieldUsage(desc.get(), &desc->fields[2], 0), 0x00FF0001u);
    ASSERT_EQ(desc->reportCount, 2);
    EXPECT_EQ(desc->reports[hiddesc_FindReport(desc.get(), HIDDESC_OUTPUT, 7)].bits, 24u);
    EXPECT_EQ(desc->reports[hiddesc_FindReport(desc.get(), HIDDESC_FEATURE, 7)].bits, 48u);
    EXPECT_EQ(hiddesc_FindReport(desc.get(), HIDDESC_INPUT, 7), -1);
}

TEST(HidDescriptor, UsageRangeStandsForEveryUsageInIt)
{
    ItemWriter d;
    d.Page(0x09);
    d.Item(0x1, 2, 1);  // usage minimum 1
    d.Item(0x2, 2, 32); // usage maximum 32
    d.Logical(0, 1);
    d.Size(1, 32);
    d.Main(kInputItem, 0x02);
    auto desc = Parse(d.bytes);
    ASSERT_EQ(desc->fieldCount, 1);
    EXPECT_EQ(desc->fields[0].usageCount, 32);
    EXPECT_EQ(desc->fields[0].usagesGiven, 32);
    EXPECT_EQ(hiddesc_FieldUsage(desc.get(), &desc->fields[0], 31), 0x00090020u);
}

TEST(HidDescriptor, TheStickDescriptorParsesWithEveryPidReport)
{
    int32_t result = -1;
    auto desc = Parse(BuildPidStick(), &result);
    ASSERT_EQ(result, 0) << hiddesc_ErrorText(desc->error) << " at " << desc->errorOffset;
    EXPECT_EQ(desc->pidDeclared, 1);
    // 1 input, 10 output (Set Effect .. Device Gain), 3 feature reports.
    EXPECT_EQ(desc->reportCount, 14);
    // PID Pool: 16 + 8 + 2 x 1 + 6 padding bits.
    const int32_t pool = hiddesc_FindReport(desc.get(), HIDDESC_FEATURE, 14);
    ASSERT_GE(pool, 0);
    EXPECT_EQ(desc->reports[pool].bits, 32u);
    EXPECT_EQ(desc->reports[pool].fieldCount, 3);
}

struct Broken {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t error;
    int32_t offset;
};

TEST(HidDescriptor, BrokenDescriptorsGiveTheErrorAndTheItemAtFault)
{
    std::vector<uint8_t> deep;
    for (int i = 0; i <= HIDDESC_MAX_DEPTH; i++) deep.insert(deep.end(), {0xA1, 0x02});
    std::vector<uint8_t> pushes;
    for (int i = 0; i <= HIDDESC_MAX_DEPTH; i++) pushes.push_back(0xA4);
    std::vector<uint8_t> manyUsages = {0x05, 0x09};
    for (int i = 0; i < 3; i++) manyUsages.insert(manyUsages.end(), {0x19, 0x01, 0x2A, 0xFF, 0x00}); // 1..255 each
    const std::vector<Broken> cases = {
        {"empty", {}, HIDDESC_ERR_EMPTY, 0},
        {"two-byte item cut", {0x05, 0x01, 0x26, 0xFF}, HIDDESC_ERR_TRUNCATED, 2},
        {"long item cut", {0xFE, 0x04, 0x00, 0x01}, HIDDESC_ERR_TRUNCATED, 0},
        {"end without open", {0x05, 0x01, 0xC0}, HIDDESC_ERR_END_WITHOUT_OPEN, 2},
        {"unclosed", {0x09, 0x04, 0xA1, 0x01}, HIDDESC_ERR_UNCLOSED, 4},
        {"too deep", deep, HIDDESC_ERR_TOO_DEEP, 2 * HIDDESC_MAX_DEPTH},
        {"push too deep", pushes, HIDDESC_ERR_TOO_DEEP, HIDDESC_MAX_DEPTH},
        {"pop first", {0xB4}, HIDDESC_ERR_POP_EMPTY, 0},
        {"report size", {0x76, 0x01, 0x01}, HIDDESC_ERR_REPORT_SIZE, 0},
        {"report count", {0x96, 0x01, 0x30}, HIDDESC_ERR_REPORT_COUNT, 0},
        {"report id 0", {0x85, 0x00}, HIDDESC_ERR_REPORT_ID, 0},
        {"report too long",
         {0x75, 0x08, 0x96, 0x00, 0x10, 0x09, 0x01, 0x81, 0x02, 0x81, 0x02, 0x81, 0x02},
         HIDDESC_ERR_REPORT_TOO_LONG,
         11},
        {"unknown global", {0xC4, 0x00}, HIDDESC_ERR_UNKNOWN_GLOBAL, 0},
        {"too many local usages", manyUsages, HIDDESC_ERR_TOO_MANY, 14},
    };
    for (const Broken& c : cases) {
        HIDDESC* desc = new HIDDESC;
        EXPECT_EQ(hiddesc_Parse(c.bytes.empty() ? nullptr : c.bytes.data(), static_cast<int32_t>(c.bytes.size()), desc),
                  -1)
            << c.what;
        EXPECT_EQ(desc->error, c.error) << c.what;
        EXPECT_EQ(desc->errorOffset, c.offset) << c.what;
        EXPECT_STRNE(hiddesc_ErrorText(desc->error), "unknown error") << c.what;
        delete desc;
    }
    EXPECT_EQ(hiddesc_Parse(kMouse.data(), 4, nullptr), -1);
}

TEST(HidDescriptor, LongItemsAreSkipped)
{
    std::vector<uint8_t> bytes = {0xFE, 0x02, 0x10, 0xAA, 0xBB};
    bytes.insert(bytes.end(), kMouse.begin(), kMouse.end());
    int32_t result = -1;
    auto desc = Parse(bytes, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(desc->fieldCount, 2);
}

TEST(HidDescriptor, PidUsageNames)
{
    EXPECT_STREQ(hiddesc_PidUsageName(0x5F), "Set Condition Report");
    EXPECT_STREQ(hiddesc_PidUsageName(0x7E), "Device Gain");
    EXPECT_EQ(hiddesc_PidUsageName(0x8A), nullptr); // a gap in the page
}

} // namespace
