// Flags on the command line, the usage and about texts, console mode and
// the failures of the main window's start.
#include "shell_fixture.h"

#include "app/app_args.h"

#include <cstring>

namespace {

void CloseMainWindow(void*)
{
    if (win_IsWindow(app_MainWindow())) headless_Close(app_MainWindow());
}

struct FlagCase {
    const char* line;
    int32_t result;
    const char* boxText; // null: no box, the main window opens
    const char* caption;
    uint32_t flags;
};

TEST_F(ShellTest, CommandLineTable)
{
    const FlagCase cases[] = {
        {"/?", 0, "usage:", "Stickwise", MB_OK | MB_ICONINFORMATION},
        {"-h", 0, "usage:", "Stickwise", MB_OK | MB_ICONINFORMATION},
        {"-H", 0, "usage:", "Stickwise", MB_OK | MB_ICONINFORMATION},
        {"-help", 0, "usage:", "Stickwise", MB_OK | MB_ICONINFORMATION},
        {"-hx", 0, "usage:", "Stickwise", MB_OK | MB_ICONINFORMATION},
        {"-a", 0, "Application", "Stickwise", MB_OK | MB_ICONINFORMATION},
        {"/A", 0, "Application", "Stickwise", MB_OK | MB_ICONINFORMATION},
        {"-about", 0, "Application", "Stickwise", MB_OK | MB_ICONINFORMATION},
        {"\"-a\"", 0, "Application", "Stickwise", MB_OK | MB_ICONINFORMATION},
        {"-a -z", 0, "Application", "Stickwise", MB_OK | MB_ICONINFORMATION},
        {"- -a", 0, "Application", "Stickwise", MB_OK | MB_ICONINFORMATION},
        {"-z", -1, "Invalid flag 'z'\n", APP_MAIN_TITLE, MB_OK | MB_ICONHAND},
        {"x", -1, "Illegal argument \"x\"!", APP_MAIN_TITLE, MB_OK | MB_ICONHAND},
        {"x -a", -1, "Illegal argument \"x\"!", APP_MAIN_TITLE, MB_OK | MB_ICONHAND},
        {"", 0, nullptr, nullptr, 0},
        {" \t ", 0, nullptr, nullptr, 0},
        {"- /", 0, nullptr, nullptr, 0},
        // "--" ends the flags; the program takes no other words.
        {"--", 0, nullptr, nullptr, 0},
        {"-a --", 0, "Application", "Stickwise", MB_OK | MB_ICONINFORMATION},
        {"-- -a", -1, "Illegal argument \"-a\"!", APP_MAIN_TITLE, MB_OK | MB_ICONHAND},
        {"-- --help", -1, "Illegal argument \"--help\"!", APP_MAIN_TITLE, MB_OK | MB_ICONHAND},
        {"-- --", -1, "Illegal argument \"--\"!", APP_MAIN_TITLE, MB_OK | MB_ICONHAND},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(std::string("line: [") + c.line + "]");
        headless_Reset();
        app_ForgetClass();
        ASSERT_EQ(fake_Install(), 0);
        headless_SetIdleHandler(CloseMainWindow, nullptr);

        EXPECT_EQ(app_Main(c.line), c.result);
        const std::vector<HEADLESS_MESSAGE_BOX> boxes = Boxes();
        if (c.boxText == nullptr) {
            // The main window ran and was closed by the idle handler.
            EXPECT_TRUE(boxes.empty());
            EXPECT_TRUE(std::filesystem::exists(IniPath()));
            std::filesystem::remove(IniPath());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        if (c.result == 0)
            EXPECT_EQ(std::string(boxes[0].text).rfind(c.boxText, 0), 0u) << boxes[0].text;
        else
            EXPECT_STREQ(boxes[0].text, c.boxText);
        EXPECT_STREQ(boxes[0].caption, c.caption);
        EXPECT_EQ(boxes[0].flags, c.flags);
        EXPECT_EQ(boxes[0].owner, nullptr);
        EXPECT_EQ(headless_LiveWindowCount(), 0);
    }
}

TEST_F(ShellTest, UsageAndAboutTexts)
{
    char usage[APP_USAGE_TEXT_SIZE];
    ASSERT_EQ(app_FormatUsage(usage, sizeof(usage)), 0);
    EXPECT_STREQ(
        usage,
        "usage:  stickwise [< - flags>]\n\nFlags:\n\n\th     \tGive Help (you can also use "
        "'?').\n\ta     \tGive About information.\n\n\nNOTE : You can also use a forward slash '/' "
        "to indicate flags.\n\nOn the terminal: --help prints this text, --version the version.\n"
        "--list describes every stick, --check [INDEX] plays each effect kind on one (add --json for "
        "scripts).\n--check --motion [INDEX] also pushes the stick gently and reads where it "
        "went (let go of it),\n--doctor [INDEX] tells what the kernel's PID driver makes of the "
        "stick's HID descriptor,\n--report FILE [--motion] [INDEX] writes a bug report for the "
        "stick's driver maintainer (JSON).\n"
        "--virtual [--window] [--record FILE] makes a virtual force-feedback stick and shows (and "
        "records) what programs\nsend it; its X/Y stick moves under the forces they play, like a "
        "stick on a centring spring (a full-strength\npush holds it at 80 % of its travel); --window "
        "shows its effects, forces and movement in a window;\n"
        "--lint FILE names what is suspicious in a recording, --diff A B what differs between two,\n"
        "--replay FILE [INDEX | NODE] plays one onto a stick (the simulated one too: it prints where the stick went);\n"
        "--twin INDEX|NODE [--record FILE] puts a twin of a real stick between the games and it.\n");

    char about[APP_ABOUT_TEXT_SIZE];
    ASSERT_EQ(app_FormatAbout(about, sizeof(about)), 0);
    const std::string text(about);
    const std::string head = "Application \tStickwise\n\nExecutable  \tstickwise\nVersion        \t1.00\n"
                             "Build              \t1\nTimestamp   \t";
    ASSERT_EQ(text.rfind(head, 0), 0u) << text;
    // "Mmm dd yyyy hh:mm:ss", the day padded with a blank.
    const std::string stamp = text.substr(head.size(), 20);
    EXPECT_NE(std::string("JanFebMarAprMayJunJulAugSepOctNovDec").find(stamp.substr(0, 3)), std::string::npos);
    EXPECT_EQ(stamp[3], ' ');
    EXPECT_EQ(stamp[6], ' ');
    EXPECT_EQ(stamp[11], ' ');
    EXPECT_EQ(stamp[14], ':');
    EXPECT_EQ(stamp[17], ':');
    EXPECT_EQ(text.substr(head.size() + 20, 3), "\n\n\n");
    EXPECT_EQ(text.find("Halvard"), std::string::npos); // the program's own words only

    // Cut to the buffer, always terminated.
    char small[16];
    ASSERT_EQ(app_FormatAbout(small, sizeof(small)), 0);
    EXPECT_EQ(std::strlen(small), 15u);
    EXPECT_EQ(app_FormatUsage(nullptr, 10), -1);
    EXPECT_EQ(app_FormatAbout(about, 0), -1);
}

TEST_F(ShellTest, LongWrongArgumentIsCutInItsErrorText)
{
    const std::string word(2000, 'w');
    EXPECT_EQ(app_Main(word.c_str()), -1);
    ASSERT_EQ(headless_MessageBoxCount(), 1);
    const std::string text = Boxes()[0].text;
    EXPECT_EQ(text.size(), 255u);
    EXPECT_EQ(text.rfind("Illegal argument \"www", 0), 0u);
}

TEST_F(ShellTest, ConsoleModePrintsInsteadOfBoxes)
{
    app_SetConsoleMode(1);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(app_Main("-h"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("usage:  stickwise", 0), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    testing::internal::CaptureStdout();
    EXPECT_EQ(app_Main("/a"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Application \tStickwise", 0), 0u);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(app_Main("-q"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "stickwise: Invalid flag 'q'\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    testing::internal::CaptureStderr();
    EXPECT_EQ(app_Main("x"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "stickwise: Illegal argument \"x\"!\n");

    // No window without a display: one clear line, -1.
    testing::internal::CaptureStderr();
    EXPECT_EQ(app_Main(""), -1);
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_NE(error.find("no display"), std::string::npos);
    EXPECT_EQ(error.find('\n'), error.size() - 1);

    EXPECT_EQ(headless_MessageBoxCount(), 0);
    EXPECT_EQ(headless_LiveWindowCount(), 0);
}

TEST_F(ShellTest, ControlCharactersOfWrongWordsAreShownEscaped)
{
    app_SetConsoleMode(1);
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"\x1b[2J\x1b]0;title\a", "Illegal argument \"\\e[2J\\e]0;title\\a\"!\n"},
        {"\"x\rfake\"", "Illegal argument \"x\\rfake\"!\n"},
        {"\"a\bb\x7f\x01\"", "Illegal argument \"a\\bb\\x7f\\x01\"!\n"},
        {"\xc2\x9b"
         "31m",
         "Illegal argument \"\\u009b31m\"!\n"}, // C1 CSI in UTF-8
        {"\x9b"
         "31m",
         "Illegal argument \"\\x9b31m\"!\n"},                   // a stray byte
        {"caf\xc3\xa9", "Illegal argument \"caf\xc3\xa9\"!\n"}, // text stays text
        {"-\x1b", "Invalid flag '\\e'\n"},
        {"-\xc3", "Invalid flag '\\xc3'\n"},
        {"--\x1b[2J", "Unknown option \"--\\e[2J\" (try --help)\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(app_Main(c.line), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("stickwise: ") + c.error);
    }

    // Escapes are never cut in the middle.
    char out[6];
    EXPECT_EQ(app_EscapeControls("ab\x1b", out, sizeof(out)), 4);
    EXPECT_STREQ(out, "ab\\e");
    EXPECT_EQ(app_EscapeControls("abc\x01", out, sizeof(out)), 3);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(app_EscapeControls(nullptr, out, sizeof(out)), -1);
}

TEST_F(ShellTest, FailedRegistrationBeepsAndShowsBothBoxes)
{
    ASSERT_EQ(win_RegisterClass(APP_CLASS_NAME, win_DefWindowProc, nullptr, 0), 0); // taken already
    EXPECT_EQ(app_RunMainWindow(), -1);
    EXPECT_EQ(headless_BeepCount(), 1);
    EXPECT_EQ(headless_LastBeep(), MB_ICONHAND);
    const std::vector<HEADLESS_MESSAGE_BOX> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_STREQ(boxes[0].text, "ERROR!  Cannot register main window!");
    EXPECT_STREQ(boxes[1].text, "Error!  Unable to register this window!");
    for (const HEADLESS_MESSAGE_BOX& box : boxes) {
        EXPECT_STREQ(box.caption, APP_MAIN_TITLE);
        EXPECT_EQ(box.flags, MB_OK);
    }
}

TEST_F(ShellTest, FailedCreationEndsWithoutAMessage)
{
    headless_FailCreation(APP_CLASS_NAME);
    EXPECT_EQ(app_RunMainWindow(), -1);
    EXPECT_EQ(headless_MessageBoxCount(), 0);
    EXPECT_EQ(app_MainWindow(), nullptr);
}

} // namespace
