// The .FFB settings file: exact written form, the tolerant reader, and saves
// that never tear or half-replace a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "feedback/ffb_file.h"
#include "feedback/ffb_settings.h"
#include "ffb_test_support.h"

namespace {

const char* const kKeywords[FFB_ENTRY_COUNT] = {"FORCE",
                                                "RESISTENCE",
                                                "VIBRATE",
                                                "TWITCH",
                                                "JOLT",
                                                "SHOCK",
                                                "YAW",
                                                "PITCH",
                                                "VELOCITY",
                                                "G",
                                                "BALANCE",
                                                "LEVEL",
                                                "STRESS",
                                                "ENGINE",
                                                "GROUND_FRICTION",
                                                "FIRE_CANNON",
                                                "LAUNCH_MISSILE",
                                                "DROP_BOMB",
                                                "JETTISON_ORDNANCE",
                                                "TOUCHDOWN",
                                                "EJECT",
                                                "PARACHUTE",
                                                "GEAR",
                                                "AFTERBURNER",
                                                "BULLET_HIT",
                                                "MISSILE_HIT",
                                                "EXPLODE",
                                                "CRASH"};

// The 45 lines the writer must produce for the default record.
std::string DefaultFileText()
{
    const std::string rule = "//############################################";
    std::vector<std::string> lines = {rule, "// Tervano Force Feedback Settings File", rule, "", "VERSION 1", ""};
    const struct {
        const char* comment;
        int first;
        int end;
    } sections[] = {{"// OVERALL SCALARS", 0, 6}, {"// FORCE", 6, 12}, {"// VIBRATE", 12, 15},
                    {"// TWITCH", 15, 16},        {"// JOLT", 16, 22}, {"// SHOCK", 22, 28}};
    for (size_t s = 0; s < std::size(sections); s++) {
        if (s > 0) lines.push_back("");
        lines.push_back(sections[s].comment);
        for (int i = sections[s].first; i < sections[s].end; i++)
            lines.push_back(std::string(kKeywords[i]) + " 1 1.000000");
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// A record that differs from the defaults in every entry, with values that
// survive six decimals exactly.
FEEDBACK_SETTINGS Distinct()
{
    FEEDBACK_SETTINGS record{};
    for (int i = 0; i < FFB_ENTRY_COUNT; i++)
        record.entry[i] = FEEDBACK_SETTING{i % 3 == 0 ? 0 : i, 0.25f * static_cast<float>(i) - 2.0f};
    return record;
}

// Something no read of a valid file leaves behind.
void FillMarker()
{
    for (FEEDBACK_SETTING& entry : ffb_GetSettings()->entry) entry = FEEDBACK_SETTING{42, 4.5f};
}

class FfbFileTest : public FfbScratch {};

TEST_F(FfbFileTest, DefaultRecordIsWrittenAsTheFortyFiveLines)
{
    ASSERT_EQ(ffb_Write(Path("a.FFB").c_str()), 0);
    std::string text = ReadBytes(Path("a.FFB"));
    EXPECT_EQ(text, DefaultFileText());

    FillMarker();
    ASSERT_EQ(ffb_Read(Path("a.FFB").c_str()), 0);
    EXPECT_TRUE(ffbTest_SameSettings(*ffb_GetSettings(), *ffb_GetDefaults()));
}

TEST_F(FfbFileTest, RoundTripKeepsEveryEntryAndWritesSignedValues)
{
    *ffb_GetSettings() = Distinct();
    ffb_GetSettings()->entry[FFB_CRASH] = FEEDBACK_SETTING{-7, -2.5f};
    FEEDBACK_SETTINGS saved = *ffb_GetSettings();
    ASSERT_EQ(ffb_Write(Path("r.FFB").c_str()), 0);

    std::string text = ReadBytes(Path("r.FFB"));
    EXPECT_NE(text.find("\r\nCRASH -7 -2.500000\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nFORCE 0 -2.000000\r\n"), std::string::npos);

    ffb_SetDefaults();
    ASSERT_EQ(ffb_Read(Path("r.FFB").c_str()), 0);
    EXPECT_TRUE(ffbTest_SameSettings(*ffb_GetSettings(), saved));
}

TEST_F(FfbFileTest, ScalesKeepSixDecimals)
{
    ffb_GetSettings()->entry[FFB_YAW].scale = 0.123456789f;
    ASSERT_EQ(ffb_Write(Path("d.FFB").c_str()), 0);
    EXPECT_NE(ReadBytes(Path("d.FFB")).find("\r\nYAW 1 0.123457\r\n"), std::string::npos);

    ffb_SetDefaults();
    ASSERT_EQ(ffb_Read(Path("d.FFB").c_str()), 0);
    EXPECT_EQ(ffb_GetSettings()->entry[FFB_YAW].scale, 0.123457f);
}

// One file content and what reading it must give.
struct ReadCase {
    const char* name;
    std::string content;
    int32_t result;
    int32_t crashEnabled; // expected CRASH entry afterwards
    float crashScale;
};

class FfbReadCases : public FfbScratch, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(FfbReadCases, GivesTheResultAndTheEntry)
{
    const ReadCase& c = GetParam();
    WriteBytes(Path("case.FFB"), c.content);
    FillMarker();

    EXPECT_EQ(ffb_Read(Path("case.FFB").c_str()), c.result);

    const FEEDBACK_SETTINGS* settings = ffb_GetSettings();
    EXPECT_EQ(settings->entry[FFB_CRASH].enabled, c.crashEnabled);
    EXPECT_EQ(settings->entry[FFB_CRASH].scale, c.crashScale);
    // Whatever the file does not set is at its default, never the old value.
    for (int i = 0; i < FFB_CRASH; i++) {
        EXPECT_EQ(settings->entry[i].enabled, 1) << kKeywords[i];
        EXPECT_EQ(settings->entry[i].scale, 1.0f) << kKeywords[i];
    }
}

const std::string kLongRun(1023, 'x');

INSTANTIATE_TEST_SUITE_P(
    Reader, FfbReadCases,
    ::testing::Values(ReadCase{"OnlyVersion", "VERSION 1", 0, 1, 1.0f},
                      ReadCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBFVERSION 1\r\nCRASH 0 0.5\r\n", 0, 0, 0.5f},
                      ReadCase{"ByteOrderMarkBeforeKeyword",
                               "\xEF\xBB\xBF"
                               "CRASH 0 0.5\r\nVERSION 1\r\n",
                               0, 0, 0.5f},
                      ReadCase{"ByteOrderMarkAloneFails", "\xEF\xBB\xBF", -1, 1, 1.0f},
                      ReadCase{"LowerCaseVersion", "version 1\r\ncrash 0 0.5\r\n", 0, 0, 0.5f},
                      ReadCase{"VersionIsReadAsInteger", "VERSION 1.9\r\nCRASH 0 0.5\r\n", 0, 0, 0.5f},
                      ReadCase{"LaterVersionTwoFails", "VERSION 1\r\nCRASH 0 0.5\r\nVERSION 2\r\n", -1, 1, 1.0f},
                      ReadCase{"LastVersionCounts", "VERSION 2\r\nVERSION 1\r\nCRASH 0 0.5\r\n", 0, 0, 0.5f},
                      ReadCase{"NoVersionFails", "CRASH 0 0.5\r\n", -1, 1, 1.0f},
                      ReadCase{"VersionWithoutNumberFails", "VERSION\r\nCRASH 0 0.5\r\n", -1, 1, 1.0f},
                      ReadCase{"VersionZeroFails", "VERSION 0\r\n", -1, 1, 1.0f},
                      ReadCase{"HugeVersionFails", "VERSION 4294967297\r\n", -1, 1, 1.0f},
                      ReadCase{"EmptyFileFails", "", -1, 1, 1.0f},
                      ReadCase{"TwoTokensIgnored", "VERSION 1\r\nCRASH 0\r\n", 0, 1, 1.0f},
                      ReadCase{"TrailingCommentHarmless", "VERSION 1\r\nCRASH 0 0.5 // quiet\r\n", 0, 0, 0.5f},
                      ReadCase{"IndentedCommentIgnored", "VERSION 1\r\n   // note\r\n   CRASH 0 0.5\r\n", 0, 0, 0.5f},
                      ReadCase{"CommentLineSkipped", "VERSION 1\r\n//CRASH 0 0.5\r\n", 0, 1, 1.0f},
                      ReadCase{"MalformedNumbersReadAsZero", "VERSION 1\r\nCRASH abc x\r\n", 0, 0, 0.0f},
                      ReadCase{"NumbersReadAsFarAsValid", "VERSION 1\r\nCRASH 3z 0.75kg\r\n", 0, 3, 0.75f},
                      ReadCase{"ExponentScale", "VERSION 1\r\nCRASH 1 1e-1\r\n", 0, 1, 0.1f},
                      ReadCase{"LastLineWins", "VERSION 1\r\nCRASH 0 0.5\r\ncRaSh 1 0.75\r\n", 0, 1, 0.75f},
                      ReadCase{"KeywordBeforeVersion", "CRASH 0 0.5\nVERSION 1\n", 0, 0, 0.5f},
                      ReadCase{"LongerKeywordIsNoKeyword", "VERSION 1\r\nCRASHES 0 0.5\r\n", 0, 1, 1.0f},
                      ReadCase{"QuotedTokens", "VERSION 1\r\n\"crash\" \"0\" \"0.25\"\r\n", 0, 0, 0.25f},
                      ReadCase{"QuotesKeepBlanksInOneToken", "VERSION 1\r\nCRASH \"0 0.5\" 0.25\r\n", 0, 0, 0.25f},
                      ReadCase{"EmptyQuotedFirstTokenIsNoKeyword", "VERSION 1\r\n\"\" CRASH 0 0.5\r\n", 0, 1, 1.0f},
                      ReadCase{"TabsAndFormFeeds", "VERSION\t1\n\fCRASH\t0\v0.5\r\n", 0, 0, 0.5f},
                      ReadCase{"CarriageReturnInsideWordDropped", "VERSION 1\nCRA\rSH 0 0.5\n", 0, 0, 0.5f},
                      ReadCase{"NanScaleTakesDefault", "VERSION 1\r\nCRASH 0 nan\r\n", 0, 0, 1.0f},
                      ReadCase{"InfiniteScaleTakesDefault", "VERSION 1\r\nCRASH 0 1e999\r\n", 0, 0, 1.0f},
                      ReadCase{"BeyondFloatScaleTakesDefault", "VERSION 1\r\nCRASH 0 -1e39\r\n", 0, 0, 1.0f},
                      ReadCase{"EnabledBeyond32BitsStaysOn", "VERSION 1\r\nCRASH 4294967296 0.5\r\n", 0, INT32_MAX,
                               0.5f},
                      ReadCase{"LongLineReadInPieces", "VERSION 1\r\n" + kLongRun + "CRASH 0 0.25\r\n", 0, 0, 0.25f},
                      ReadCase{"ManyTokens",
                               "VERSION 1\r\nCRASH 0 0.5" +
                                   [] {
                                       std::string tail;
                                       for (int i = 0; i < 400; i++) tail += " t";
                                       return tail;
                                   }() +
                                   "\r\n",
                               0, 0, 0.5f}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST_F(FfbFileTest, FileThatCannotBeOpenedLeavesTheRecordAlone)
{
    FillMarker();
    FEEDBACK_SETTINGS before = *ffb_GetSettings();
    EXPECT_EQ(ffb_Read(Path("missing.FFB").c_str()), -1);
    EXPECT_EQ(ffb_Read(nullptr), -1);
    EXPECT_TRUE(ffbTest_SameSettings(*ffb_GetSettings(), before));
}

TEST_F(FfbFileTest, FileAboveTheBoundIsRefusedAtOnceAndLeavesTheRecordAlone)
{
    const std::string valid = "VERSION 1\r\nCRASH 0 0.5\r\n";
    // Just over the bound, and a sparse file of nearly 2 GiB that a byte-wise
    // reader would take minutes over.
    WriteBytes(Path("big.FFB"), valid + std::string(FFB_MAX_FILE_BYTES + 1 - valid.size(), '\n'));
    WriteBytes(Path("sparse.FFB"), valid);
    ASSERT_EQ(truncate(Path("sparse.FFB").c_str(), off_t(2047) * 1024 * 1024), 0);

    for (const char* name : {"big.FFB", "sparse.FFB"}) {
        FillMarker();
        FEEDBACK_SETTINGS before = *ffb_GetSettings();
        errno = 0;
        EXPECT_EQ(ffb_Read(Path(name).c_str()), -1) << name;
        EXPECT_EQ(errno, EFBIG) << name;
        EXPECT_EQ(ffb_LastReadNotes()->fileBytes, int64_t(name[0] == 'b' ? FFB_MAX_FILE_BYTES + 1 : 2047LL << 20))
            << name;
        EXPECT_TRUE(ffbTest_SameSettings(*ffb_GetSettings(), before)) << name;
    }

    // At the bound the file still reads.
    WriteBytes(Path("big.FFB"), valid + std::string(FFB_MAX_FILE_BYTES - valid.size(), '\n'));
    ASSERT_EQ(ffb_Read(Path("big.FFB").c_str()), 0);
    EXPECT_EQ(ffb_GetSettings()->entry[FFB_CRASH].scale, 0.5f);
}

// Lines the reader skips or reads only in part are noted with their number
// and text; the values read stay what the tolerant reader always read.
TEST_F(FfbFileTest, LinesNotUnderstoodAreNotedWithoutChangingWhatIsRead)
{
    WriteBytes(Path("notes.FFB"), "VERSION 1\r\n"           // 1
                                  "FORCE 1 banana\r\n"      // 2 no scale: 0, as strtod reads it
                                  "FOO\r\n"                 // 3 no such keyword
                                  "// a comment\r\n"        // 4
                                  "\r\n"                    // 5
                                  "RESISTENCE 1 0,75\r\n"   // 6 a decimal comma: 0
                                  "   \t\r\n"               // 7 blank
                                  "  VIBRATE 1.5 2\r\n"     // 8 enabled is no whole number: 1
                                  "TWITCH 1\r\n"            // 9 no scale: skipped
                                  "JOLT 1 0.5 and more\r\n" // 10 further tokens are allowed
                                  "SHOCK 1 nan\r\n"         // 11 no finite scale: the default
                                  "VERSION\r\n"             // 12
                                  "YAW 0 0.25\r\n");        // 13
    FillMarker();
    ASSERT_EQ(ffb_Read(Path("notes.FFB").c_str()), 0);
    const FEEDBACK_SETTINGS* settings = ffb_GetSettings();
    EXPECT_EQ(settings->entry[FFB_FORCE].scale, 0.0f);
    EXPECT_EQ(settings->entry[FFB_RESISTENCE].scale, 0.0f);
    EXPECT_EQ(settings->entry[FFB_VIBRATE].enabled, 1);
    EXPECT_EQ(settings->entry[FFB_VIBRATE].scale, 2.0f);
    EXPECT_EQ(settings->entry[FFB_TWITCH].scale, 1.0f);
    EXPECT_EQ(settings->entry[FFB_JOLT].scale, 0.5f);
    EXPECT_EQ(settings->entry[FFB_SHOCK].scale, 1.0f);
    EXPECT_EQ(settings->entry[FFB_YAW].enabled, 0);

    const FFB_READ_NOTES* notes = ffb_LastReadNotes();
    EXPECT_EQ(notes->unreadCount, 7); // lines 2 3 6 8 9 11 12
    const struct {
        int32_t number;
        const char* text;
    } kept[FFB_UNREAD_KEPT] = {
        {2, "FORCE 1 banana"}, {3, "FOO"}, {6, "RESISTENCE 1 0,75"}, {8, "VIBRATE 1.5 2"}, {9, "TWITCH 1"}};
    for (int32_t i = 0; i < FFB_UNREAD_KEPT; i++) {
        EXPECT_EQ(notes->unread[i].number, kept[i].number) << i;
        EXPECT_STREQ(notes->unread[i].text, kept[i].text) << i;
    }
    EXPECT_EQ(notes->fileBytes, int64_t(ReadBytes(Path("notes.FFB")).size()));

    // The writer's own file is understood throughout.
    ASSERT_EQ(ffb_Write(Path("clean.FFB").c_str()), 0);
    ASSERT_EQ(ffb_Read(Path("clean.FFB").c_str()), 0);
    EXPECT_EQ(ffb_LastReadNotes()->unreadCount, 0);
}

// A line longer than the reader's 1023-character pieces keeps one number,
// also when it ends right at a piece's end; a text is cut at a whole UTF-8
// character.
TEST_F(FfbFileTest, UnreadLinesAreNumberedAsAnEditorShowsThem)
{
    const std::string cutInside = "FOO" + std::string(59, 'a') + "\xc3\xa9"; // the e-acute spans bytes 62 and 63
    WriteBytes(Path("long.FFB"), "VERSION 1\n" + std::string(2000, 'y') + "\n" + std::string(1023, 'z') + "\n" +
                                     cutInside + "\nBAR 1 1\n");
    ASSERT_EQ(ffb_Read(Path("long.FFB").c_str()), 0);
    const FFB_READ_NOTES* notes = ffb_LastReadNotes();
    ASSERT_EQ(notes->unreadCount, 4);
    EXPECT_EQ(notes->unread[0].number, 2);
    EXPECT_EQ(notes->unread[0].text, std::string(FFB_UNREAD_TEXT_BYTES - 1, 'y'));
    EXPECT_EQ(notes->unread[1].number, 3);
    EXPECT_EQ(notes->unread[2].number, 4);
    EXPECT_EQ(notes->unread[2].text, "FOO" + std::string(59, 'a'));
    EXPECT_EQ(notes->unread[3].number, 5);
    EXPECT_STREQ(notes->unread[3].text, "BAR 1 1");
}

TEST_F(FfbFileTest, BinaryContentAndHugeLinesReadWithoutHarm)
{
    std::mt19937 random(1234);
    std::string garbage;
    for (int i = 0; i < 50000; i++) {
        char byte = static_cast<char>(random() & 0xFF);
        garbage += byte == '\n' ? '\0' : byte; // one endless line of every other byte
    }
    std::string tokens;
    for (int i = 0; i < 5000; i++) tokens += "\"a b\" ";
    WriteBytes(Path("bin.FFB"),
               garbage + "\nVERSION 1\n" + std::string(10000, 'y') + "\n" + tokens + "\nCRASH 0 0.5\n");
    FillMarker();

    ASSERT_EQ(ffb_Read(Path("bin.FFB").c_str()), 0);
    const FEEDBACK_SETTINGS* settings = ffb_GetSettings();
    EXPECT_EQ(settings->entry[FFB_CRASH].enabled, 0);
    EXPECT_EQ(settings->entry[FFB_CRASH].scale, 0.5f);
    for (int i = 0; i < FFB_CRASH; i++) EXPECT_EQ(settings->entry[i].scale, 1.0f) << kKeywords[i];

    // Pure garbage without a version line fails and leaves finite defaults.
    WriteBytes(Path("bin.FFB"), garbage);
    EXPECT_EQ(ffb_Read(Path("bin.FFB").c_str()), -1);
    EXPECT_TRUE(ffbTest_SameSettings(*ffb_GetSettings(), *ffb_GetDefaults()));
}

// Switches the process to a locale with a decimal comma for one test; makes
// one from the system's locale sources when none is installed.
class FfbCommaLocale : public FfbScratch {
protected:
    void SetUp() override
    {
        FfbScratch::SetUp();
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
            std::string command = "localedef -i de_DE -f UTF-8 '" + Path("de_DE.UTF-8") + "' >/dev/null 2>&1";
            if (std::system(command.c_str()) == 0) {
                setenv("LOCPATH", dir_.c_str(), 1);
                std::setlocale(LC_ALL, "de_DE.UTF-8");
            }
        }
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 0.5);
        if (std::string(probe) != "0,5") GTEST_SKIP() << "no locale with a decimal comma available";
    }

    void TearDown() override
    {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
        FfbScratch::TearDown();
    }
};

TEST_F(FfbCommaLocale, NumbersUseADecimalPointWhateverTheLocale)
{
    ffb_GetSettings()->entry[FFB_GEAR].scale = 0.75f;
    ASSERT_EQ(ffb_Write(Path("l.FFB").c_str()), 0);
    std::string text = ReadBytes(Path("l.FFB"));
    EXPECT_NE(text.find("\r\nGEAR 1 0.750000\r\n"), std::string::npos);
    EXPECT_EQ(text.find(','), std::string::npos);

    WriteBytes(Path("l.FFB"), "VERSION 1\r\nGEAR 1 0.25\r\n");
    ASSERT_EQ(ffb_Read(Path("l.FFB").c_str()), 0);
    EXPECT_EQ(ffb_GetSettings()->entry[FFB_GEAR].scale, 0.25f);
}

TEST_F(FfbFileTest, SaveReplacesALongerFileWhole)
{
    std::string old = "VERSION 1\r\n";
    for (int i = 0; i < 200; i++) old += "// padding line that makes the old file longer than the new one\r\n";
    old += "CRASH 0 0.1\r\n";
    WriteBytes(Path("s.FFB"), old);

    ASSERT_EQ(ffb_Write(Path("s.FFB").c_str()), 0);
    EXPECT_EQ(ReadBytes(Path("s.FFB")), DefaultFileText());
    EXPECT_EQ(Listing(), std::vector<std::string>{"s.FFB"}); // no temporary left behind
}

TEST_F(FfbFileTest, SaveThatCannotBeDoneReportsFailureAndChangesNothing)
{
    EXPECT_EQ(ffb_Write(nullptr), -1);
    EXPECT_EQ(ffb_Write(""), -1);
    EXPECT_EQ(ffb_Write(Path("no/such/dir/x.FFB").c_str()), -1);

    // A directory where the file should be: nothing replaces it.
    ASSERT_EQ(mkdir(Path("d.FFB").c_str(), 0755), 0);
    EXPECT_EQ(ffb_Write(Path("d.FFB").c_str()), -1);
    struct stat info;
    ASSERT_EQ(stat(Path("d.FFB").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(Listing(), std::vector<std::string>{"d.FFB"});
}

TEST_F(FfbFileTest, SaveFailingMidWriteLeavesTheOldFileUntouched)
{
    const std::string old = "VERSION 1\r\nCRASH 0 0.5\r\n";
    WriteBytes(Path("f.FFB"), old);

    // A child with a 200-byte file size limit: the new file cannot be written.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{200, 200};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(ffb_Write(Path("f.FFB").c_str()) == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed save was reported as done";
    EXPECT_EQ(ReadBytes(Path("f.FFB")), old);
    EXPECT_EQ(Listing(), std::vector<std::string>{"f.FFB"});
}

TEST_F(FfbFileTest, SaveKilledAtAnyMomentLeavesAWholeFile)
{
    FEEDBACK_SETTINGS first = Distinct();
    FEEDBACK_SETTINGS second = *ffb_GetDefaults();
    *ffb_GetSettings() = first;
    ASSERT_EQ(ffb_Write(Path("k.FFB").c_str()), 0);

    for (int round = 0; round < 8; round++) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; i++) {
                *ffb_GetSettings() = (i % 2 == 0) ? second : first;
                ffb_Write(Path("k.FFB").c_str());
            }
        }
        usleep(20000 + 7000 * round);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);

        ffb_SetDefaults();
        ASSERT_EQ(ffb_Read(Path("k.FFB").c_str()), 0) << "round " << round;
        const FEEDBACK_SETTINGS& got = *ffb_GetSettings();
        EXPECT_TRUE(ffbTest_SameSettings(got, first) || ffbTest_SameSettings(got, second)) << "round " << round;
        std::string text = ReadBytes(Path("k.FFB"));
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 45) << "round " << round;
    }
    // A later save clears what the killed ones left behind, once it has
    // stood for a while (a fresh one may belong to a save just starting).
    for (const std::string& name : Listing()) {
        const struct timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, Path(name).c_str(), hourAgo, AT_SYMLINK_NOFOLLOW), 0) << name;
    }
    ASSERT_EQ(ffb_Write(Path("k.FFB").c_str()), 0);
    EXPECT_EQ(Listing(), std::vector<std::string>{"k.FFB"});
}

// A record with every entry alike.
FEEDBACK_SETTINGS AllEntries(int32_t enabled, float scale)
{
    FEEDBACK_SETTINGS record{};
    for (FEEDBACK_SETTING& entry : record.entry) entry = FEEDBACK_SETTING{enabled, scale};
    return record;
}

// A file with two links is rewritten in place. It is killed by strace on
// entry to the n-th call of each kind that reserves, writes, cuts or syncs,
// for every n the save makes. Each time the file must read as the old
// record, as the new one, or be refused: never as a mix of their lines.
TEST_F(FfbFileTest, InPlaceSaveKilledAtAnyCallLeavesOldNewOrARefusedFile)
{
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed (scripts/deps.sh)";
    // The old file as a person may have edited it: the other record, and
    // longer than what the writer makes, so a new text over it leaves a tail.
    std::string old = "VERSION 1\r\n";
    for (const char* keyword : kKeywords) old += std::string(keyword) + " 0 0.750000" + std::string(40, ' ') + "\r\n";
    const FEEDBACK_SETTINGS oldRecord = AllEntries(0, 0.75f);
    const FEEDBACK_SETTINGS newRecord = AllEntries(1, 0.25f);
    const std::string path = Path("linked.FFB");
    WriteBytes(path, old);
    ASSERT_EQ(link(path.c_str(), Path("other.FFB").c_str()), 0);

    int kills = 0;
    int refused = 0;
    for (const char* call : {"fallocate", "pwrite64", "write", "ftruncate", "fdatasync", "fsync"}) {
        for (int n = 1; n <= 12; n++) {
            // Back to the old contents, through the same file.
            std::ofstream(path, std::ios::binary | std::ios::trunc) << old;
            const std::string command = std::string("strace -qq -o /dev/null -e trace=") + call + " -e inject=" + call +
                                        ":signal=SIGKILL:when=" + std::to_string(n) + " " + STICKWISE_FFB_SAVE_CHILD +
                                        " " + path + " a";
            const int status = std::system(command.c_str());
            ASSERT_NE(status, -1);
            const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            const std::string where = std::string(call) + " #" + std::to_string(n);
            FillMarker();
            errno = 0;
            const int32_t read = ffb_Read(path.c_str());
            if (read == 0) {
                const FEEDBACK_SETTINGS& got = *ffb_GetSettings();
                EXPECT_TRUE(ffbTest_SameSettings(got, finished ? newRecord : oldRecord) ||
                            ffbTest_SameSettings(got, newRecord))
                    << "a mix of old and new lines read as settings, killed at " << where << ":\n"
                    << ReadBytes(path);
            } else {
                EXPECT_FALSE(finished) << where;
                EXPECT_EQ(errno, 0) << where; // refused for its content
                refused++;
            }
            if (finished) break; // the save made fewer such calls
            kills++;
        }
    }
    EXPECT_GE(kills, 6);   // the writes, the cut and the syncs were each interrupted
    EXPECT_GE(refused, 3); // and the unfinished file was refused, not read
    // The file is whole and still shared by both names after a save that runs to its end.
    ASSERT_EQ(std::system((std::string(STICKWISE_FFB_SAVE_CHILD) + " " + path + " a").c_str()), 0);
    EXPECT_EQ(ReadBytes(Path("other.FFB")), ReadBytes(path));
    ASSERT_EQ(ffb_Read(path.c_str()), 0);
    EXPECT_TRUE(ffbTest_SameSettings(*ffb_GetSettings(), newRecord));
}

TEST_F(FfbFileTest, SaveRefusesALinkToWhatIsNoRegularFileAndAnotherUsersFile)
{
    // A link to a FIFO (as one to /dev/null) discards nothing and replaces nothing.
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("fifo", Path("stickwise.ini").c_str()), 0);
    EXPECT_EQ(ffb_Write(Path("stickwise.ini").c_str()), -1);
    struct stat info;
    ASSERT_EQ(stat(Path("stickwise.ini").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    if (geteuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
    // Root's 0644 file in a folder everyone may write: nobody may not save it.
    const std::string old = "VERSION 1\r\nCRASH 0 0.5\r\n";
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    WriteBytes(Path("root.FFB"), old);
    ASSERT_EQ(chmod(Path("root.FFB").c_str(), 0644), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        _exit(ffb_Write(Path("root.FFB").c_str()) == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "nobody's save of root's file was reported as done";
    EXPECT_EQ(ReadBytes(Path("root.FFB")), old);
    ASSERT_EQ(stat(Path("root.FFB").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
}

TEST_F(FfbFileTest, SaveThroughALinkReplacesTheLinkedFileAndKeepsItsMode)
{
    WriteBytes(Path("real.FFB"), "VERSION 1\r\n");
    ASSERT_EQ(chmod(Path("real.FFB").c_str(), 0640), 0);
    ASSERT_EQ(symlink("real.FFB", Path("link.FFB").c_str()), 0);

    ASSERT_EQ(ffb_Write(Path("link.FFB").c_str()), 0);

    struct stat info;
    ASSERT_EQ(lstat(Path("link.FFB").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat(Path("real.FFB").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadBytes(Path("real.FFB")), DefaultFileText());
}

} // namespace
