/*
 * Tests the result reporter, which turns a DirectInput code into its table name, or into a decimal
 * and hex form when the code is not in the table. The name is joined to an optional context and
 * kept as the last-result text. Reporting can be switched off, which keeps the previous text, and
 * the text is cut to a fixed buffer size. ejoy_FormatResult writes a name into a caller's buffer,
 * and ejoy_AnswerWords maps codes to a short answer and a plain sentence.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "joy/ejoy_result.h"
#include "platform/dinput/dinput.h"

namespace {

struct NameCase {
    uint32_t code;
    const char* name;
};

// Every row of the name table, including the values with several names.
const NameCase name_cases[] = {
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

class ResultTest : public ::testing::Test {
protected:
    // Reporting is a global switch, so it is turned on both before and after each test; a test
    // that switches it off cannot leave later tests silent.
    void SetUp() override { ejoy_SetReporting(1); }
    void TearDown() override { ejoy_SetReporting(1); }
};

TEST_F(ResultTest, EveryTableCodeIsReportedByItsName)
{
    for (const NameCase& row : name_cases) {
        const int32_t code = static_cast<int32_t>(row.code);
        // With a context, the text reads "context : name"; with nullptr, only the bare name is
        // kept.
        ejoy_ReportResult("ejoy_InfoAcquire::Acquire", code);
        EXPECT_EQ(std::string(ejoy_GetLastResult()), std::string("ejoy_InfoAcquire::Acquire : ") + row.name)
            << std::hex << row.code;
        ejoy_ReportResult(nullptr, code);
        EXPECT_STREQ(ejoy_GetLastResult(), row.name);
    }
}

TEST_F(ResultTest, UnknownCodesShowDecimalAndEightHexDigits)
{
    // Unknown codes show the signed decimal value, then $ and eight lowercase hex digits, all
    // inside angle brackets, so 0xFFFFFFFF reads <-1 ($ffffffff)>. ejoy_ResultName gives null for
    // each of them.
    const NameCase unknown[] = {
        {0x80004003u, "<-2147467261 ($80004003)>"}, {0x00000005u, "<5 ($00000005)>"},
        {0x7FFFFFFFu, "<2147483647 ($7fffffff)>"},  {0xFFFFFFFFu, "<-1 ($ffffffff)>"},
        {0x80000000u, "<-2147483648 ($80000000)>"},
    };
    for (const NameCase& row : unknown) {
        ejoy_ReportResult("ctx", static_cast<int32_t>(row.code));
        EXPECT_EQ(std::string(ejoy_GetLastResult()), std::string("ctx : ") + row.name);
        EXPECT_EQ(ejoy_ResultName(static_cast<int32_t>(row.code)), nullptr);
    }
}

TEST_F(ResultTest, SwitchOffKeepsThePreviousText)
{
    ejoy_ReportResult("first", DI_OK);
    // While reporting is off, a report leaves the last text untouched; switching it back on lets
    // the next report replace that text.
    ejoy_SetReporting(0);
    ejoy_ReportResult("second", DIERR_GENERIC);
    EXPECT_STREQ(ejoy_GetLastResult(), "first : DI_OK");
    ejoy_SetReporting(1);
    ejoy_ReportResult("third", S_FALSE);
    EXPECT_STREQ(ejoy_GetLastResult(), "third : S_FALSE");
}

TEST_F(ResultTest, LongestReportFitsAndOverlongContextIsCut)
{
    // The longest context and name pair makes exactly 80 characters and must fit whole, so
    // EJOY_RESULT_TEXT_SIZE is above 80. A context of 1000 characters is cut to the buffer size
    // minus the terminator.
    ejoy_ReportResult("ejoy_EffectResistenceFunctionStart::SetParameters", DIERR_BETADIRECTINPUTVERSION);
    EXPECT_STREQ(ejoy_GetLastResult(),
                 "ejoy_EffectResistenceFunctionStart::SetParameters : DIERR_BETADIRECTINPUTVERSION");
    EXPECT_EQ(std::strlen(ejoy_GetLastResult()), 80u);

    const std::string huge(1000, 'c');
    ejoy_ReportResult(huge.c_str(), DI_OK);
    EXPECT_EQ(std::strlen(ejoy_GetLastResult()), static_cast<size_t>(EJOY_RESULT_TEXT_SIZE - 1));
}

TEST_F(ResultTest, FormatRefusesMissingBufferAndCutsSmallOnes)
{
    // A null buffer, or a size of 0, returns -1 and writes nothing. Size 4 keeps the first three
    // characters plus a terminator and still returns 0.
    EXPECT_EQ(ejoy_FormatResult(DI_OK, nullptr, 16), -1);
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(ejoy_FormatResult(DI_OK, small, 0), -1);
    EXPECT_EQ(small[0], 'x');
    EXPECT_EQ(ejoy_FormatResult(DIERR_INPUTLOST, small, 4), 0);
    EXPECT_STREQ(small, "DIE");
}

} // namespace

namespace {

struct WordsCase {
    HRESULT code;
    const char* answer;
    const char* sentence;
};

// What a person reads for the answers a stick gives; the successes a start
// counts as accepted all read "played", S_FALSE does not.
TEST(AnswerWords, EachRefusalIsASentenceWithoutItsCode)
{
    // Codes with the same meaning share their words. The three successes all read "played", while
    // S_FALSE reads "refused", and a code with no listed meaning, such as 0x80041234, reads
    // "failed". No sentence may contain "DI", so no code name leaks into the text.
    const WordsCase cases[] = {
        {DI_OK, "played", "the stick took the effect"},
        {DI_TRUNCATED, "played", "the stick took the effect"},
        {DI_EFFECTRESTARTED, "played", "the stick took the effect"},
        {S_FALSE, "refused", "the stick did not take the effect's parameters"},
        {DIERR_INVALIDPARAM, "refused", "the stick refused the effect's parameters"},
        {DIERR_DEVICEFULL, "device full", "the stick has no room for another effect"},
        {DIERR_UNSUPPORTED, "not supported", "the stick does not support this effect"},
        {DIERR_NOTEXCLUSIVEACQUIRED, "no permission", "another program holds the stick"},
        {DIERR_OTHERAPPHASPRIO, "no permission", "another program holds the stick"},
        {DIERR_INSUFFICIENTPRIVS, "no permission", "the system does not let this program use the stick"},
        {DIERR_INPUTLOST, "stick lost", "the stick was unplugged or stopped answering"},
        {DIERR_GENERIC, "failed", "the stick gave an unexpected answer"},
        {static_cast<HRESULT>(0x80041234u), "failed", "the stick gave an unexpected answer"},
    };
    for (const WordsCase& row : cases) {
        SCOPED_TRACE(row.sentence);
        const EJOY_ANSWER_WORDS words = ejoy_AnswerWords(row.code);
        EXPECT_STREQ(words.answer, row.answer);
        EXPECT_STREQ(words.sentence, row.sentence);
        EXPECT_EQ(std::strstr(words.sentence, "DI"), nullptr);
    }
}

} // namespace
