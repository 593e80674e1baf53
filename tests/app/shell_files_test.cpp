// The main window's settings files: start-up choice, Open, Save, Close and
// leaving the program, driven through the controls as a user would.
#include "shell_fixture.h"

#include <cstring>

#include "app/app_settings.h"
#include "feedback/ffb_file.h"
#include "feedback/ffb_settings.h"

namespace {

const FEEDBACK_SETTING& Force() { return ffb_GetSettings()->entry[FFB_FORCE]; }

TEST_F(ShellTest, LoneSettingsFileIsOpenedAtStart)
{
    WriteText(work_ + "/flight.ffb", HalfForceFile());
    ASSERT_NE(Start(), nullptr);

    EXPECT_EQ(app_FileOpen(), 1);
    EXPECT_STREQ(app_CurrentFileName(), "flight.ffb");
    EXPECT_EQ(Force().enabled, 0);
    EXPECT_FLOAT_EQ(Force().scale, 0.5f);
    EXPECT_EQ(win_IsWindowEnabled(Control(101)), 0);
    EXPECT_EQ(win_IsWindowEnabled(Control(102)), 1);
    EXPECT_EQ(app_SettingsChanged(), 0);
}

TEST_F(ShellTest, TwoOrNoSettingsFilesStartWithTheIniFile)
{
    WriteText(work_ + "/a.FFB", HalfForceFile());
    WriteText(work_ + "/b.ffb", HalfForceFile());
    std::filesystem::create_directories(config_ + "/stickwise");
    WriteText(IniPath(), "VERSION 1\r\nFORCE 1 1.5\r\n");
    ASSERT_NE(Start(), nullptr);

    EXPECT_EQ(app_FileOpen(), 0);
    EXPECT_EQ(std::string(app_CurrentFileName()), IniPath());
    EXPECT_FLOAT_EQ(Force().scale, 1.5f);
    EXPECT_EQ(win_IsWindowEnabled(Control(101)), 1);
    EXPECT_EQ(win_IsWindowEnabled(Control(102)), 0);
    EXPECT_STREQ(headless_Text(Control(100)), "No settings file opened.");
}

TEST_F(ShellTest, UnreadableLoneFileFallsBackToTheIniFile)
{
    WriteText(work_ + "/broken.FFB", "VERSION 2\r\nFORCE 0 0.5\r\n");
    ASSERT_NE(Start(), nullptr);
    EXPECT_EQ(app_FileOpen(), 0);
    EXPECT_EQ(std::string(app_CurrentFileName()), IniPath());
    EXPECT_EQ(headless_MessageBoxCount(), 0);
}

TEST_F(ShellTest, OversizedLoneFileIsNamedAndNotRead)
{
    std::string big = HalfForceFile();
    big += std::string(FFB_MAX_FILE_BYTES, '\n');
    WriteText(work_ + "/huge.FFB", big);
    testing::internal::CaptureStderr();
    ASSERT_NE(Start(), nullptr);
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_NE(error.find("\"huge.FFB\" is larger than 1048576 bytes (1 MiB): it has 1048600 bytes"), std::string::npos)
        << error;
    EXPECT_EQ(app_FileOpen(), 0);
    EXPECT_EQ(std::string(app_CurrentFileName()), IniPath());
    EXPECT_EQ(Force().scale, 1.0f);
}

// Each reason the settings directory cannot serve is told at start with
// the path that failed and the system's reason.
TEST_F(ShellTest, UnusableSettingsFolderIsNamedAtStart)
{
    const std::string file = root_ + "/plain-file";
    WriteText(file, "not a folder");
    const std::string titled = root_ + "/esc\x1b]0;x\a"; // a name that would retitle the terminal
    WriteText(titled, "not a folder");
    const std::string longBase = root_ + "/" + std::string(250, 'd') + "/" + std::string(250, 'd');
    const struct {
        std::string xdg;
        std::string said;
    } cases[] = {
        {file, "\"" + file + "/stickwise\": Not a directory"},
        {titled, "\"" + root_ + "/esc\\e]0;x\\a/stickwise\": Not a directory"},
        {longBase, "\"" + longBase +
                       "/stickwise/stickwise.ini\": File name too long (a settings path has at most "
                       "511 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        setenv("XDG_CONFIG_HOME", c.xdg.c_str(), 1);
        testing::internal::CaptureStderr();
        ASSERT_NE(Start(), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "stickwise: the settings cannot be kept in " + c.said + "; they will be neither read nor saved\n");
        EXPECT_STREQ(app_CurrentFileName(), "");
        headless_PushMessageBoxAnswer(IDYES);
        ASSERT_EQ(Click(3), 0);
        ASSERT_FALSE(MainAlive());
    }
}

// Leaving with an unusable settings folder: the question names the file that
// was meant and the real reason.
TEST_F(ShellTest, ExitQuestionNamesTheUnusableSettingsFile)
{
    const std::string file = root_ + "/plain-file";
    WriteText(file, "not a folder");
    setenv("XDG_CONFIG_HOME", file.c_str(), 1);
    testing::internal::CaptureStderr();
    ASSERT_NE(Start(), nullptr);
    testing::internal::GetCapturedStderr();
    headless_PushMessageBoxAnswer(IDYES);
    ASSERT_EQ(Click(3), 0);
    ASSERT_EQ(headless_MessageBoxCount(), 1);
    EXPECT_EQ(std::string(Boxes()[0].text),
              "An error occurred trying to save \"" + file +
                  "/stickwise\".\n\nNot a directory.\n\nExit without saving the settings?");
    EXPECT_FALSE(MainAlive());
}

// A lone settings file that is not opened is named with the reason; one
// that is opened but holds lines the reader does not understand lists them.
TEST_F(ShellTest, LoneFileAtStartIsExplainedOnStandardError)
{
    const struct {
        const char* content;
        int32_t open;
        const char* said;
    } cases[] = {
        {"VERSION 2\r\nFORCE 0 0.5\r\n", 0,
         "stickwise: \"lone.FFB\" is not a Stickwise settings file (it needs a \"VERSION 1\" line); not "
         "opened\n"},
        {"VERSION 1\r\nFORCE 1 banana\r\nFOO\r\n", 1,
         "stickwise: \"lone.FFB\": these lines were not understood; they were skipped or read only in part:\n"
         "line 2: FORCE 1 banana\nline 3: FOO\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        WriteText(work_ + "/lone.FFB", c.content);
        testing::internal::CaptureStderr();
        ASSERT_NE(Start(), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        EXPECT_EQ(app_FileOpen(), c.open);
        if (c.open != 0) {
            EXPECT_EQ(Force().scale, 0.0f) << "read as the tolerant reader always read it";
        }
        headless_PushMessageBoxAnswer(IDNO);
        ASSERT_EQ(Click(3), 0);
        ASSERT_FALSE(MainAlive());
    }
}

TEST_F(ShellTest, FirstRunExitWritesTheIniFileWithoutAQuestion)
{
    ASSERT_NE(StartWithStick(), nullptr);
    ToggleForceSwitch();
    ASSERT_EQ(Force().enabled, 0);

    ASSERT_EQ(Click(3), 0); // Exit
    EXPECT_FALSE(MainAlive());
    EXPECT_EQ(headless_MessageBoxCount(), 0);
    const std::string ini = ReadText(IniPath());
    EXPECT_NE(ini.find("FORCE 0 1.000000\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("CRASH 1 1.000000\r\n"), std::string::npos) << ini;
}

TEST_F(ShellTest, OpenSaveAndCloseAFile)
{
    WriteText(work_ + "/x.FFB", HalfForceFile());
    WriteText(work_ + "/y.FFB", HalfForceFile());
    const std::string chosen = work_ + "/y.FFB";
    ASSERT_NE(StartWithStick(), nullptr);
    ASSERT_EQ(app_FileOpen(), 0);

    headless_PushOpenFileAnswer(chosen.c_str());
    ASSERT_EQ(Click(101), 0);
    ASSERT_EQ(headless_OpenDialogCount(), 1);
    HEADLESS_OPEN_DIALOG dialog = {};
    headless_OpenDialogAt(0, &dialog);
    EXPECT_EQ(dialog.owner, main_);
    EXPECT_STREQ(dialog.title, "Please select settings file to open");
    const char filter[] = "Force Feedback Settings Files (*.FFB)\0*.FFB\0All Files (*.*)\0*.*\0";
    ASSERT_EQ(dialog.filterLength, static_cast<int32_t>(sizeof(filter)));
    EXPECT_EQ(std::memcmp(dialog.filter, filter, sizeof(filter)), 0);
    EXPECT_EQ(dialog.bufferSize, 511u);

    EXPECT_EQ(app_FileOpen(), 1);
    EXPECT_EQ(std::string(app_CurrentFileName()), chosen);
    EXPECT_STREQ(headless_Text(Control(100)), chosen.c_str());
    EXPECT_EQ(Force().enabled, 0);

    // Open again does nothing while a file is open: the button is disabled
    // and the command itself asks no dialog either.
    EXPECT_EQ(Click(101), -1);
    win_SendMessage(main_, WM_COMMAND, 101, 0);
    EXPECT_EQ(headless_OpenDialogCount(), 1);

    ToggleForceSwitch();
    ASSERT_EQ(Click(102), 0); // Save
    EXPECT_NE(ReadText(chosen).find("FORCE 1 0.500000"), std::string::npos);
    EXPECT_EQ(app_SettingsChanged(), 0);

    // Saved: Close asks nothing and goes back to the ini file's settings as
    // they are now, on top of the defaults.
    WriteText(IniPath(), "VERSION 1\r\nCRASH 0 0.25\r\n");
    ASSERT_EQ(Click(103), 0);
    EXPECT_EQ(ffb_GetSettings()->entry[FFB_CRASH].enabled, 0);
    EXPECT_FLOAT_EQ(ffb_GetSettings()->entry[FFB_CRASH].scale, 0.25f);
    EXPECT_EQ(headless_MessageBoxCount(), 0);
    EXPECT_EQ(app_FileOpen(), 0);
    EXPECT_EQ(std::string(app_CurrentFileName()), IniPath());
    EXPECT_EQ(Force().enabled, 1);
    EXPECT_FLOAT_EQ(Force().scale, 1.0f);
    EXPECT_EQ(win_IsWindowEnabled(Control(101)), 1);
}

TEST_F(ShellTest, CloseWithChangesAsksAndSavesOnlyOnYes)
{
    const std::string path = work_ + "/only.FFB";
    for (int32_t answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        WriteText(path, HalfForceFile());
        headless_Reset();
        app_ResetState();
        app_ForgetClass();
        ASSERT_EQ(fake_Install(), 0);
        ASSERT_NE(StartWithStick(), nullptr);
        ASSERT_EQ(app_FileOpen(), 1);

        ToggleForceSwitch();
        headless_PushMessageBoxAnswer(answer);
        ASSERT_EQ(Click(103), 0);

        const std::vector<HEADLESS_MESSAGE_BOX> boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_STREQ(boxes[0].text, "Save \"only.FFB\" before closing?");
        EXPECT_STREQ(boxes[0].caption, APP_MAIN_TITLE);
        EXPECT_EQ(boxes[0].flags, MB_YESNO);
        EXPECT_EQ(boxes[0].owner, main_);

        const bool saved = ReadText(path).find("FORCE 1 0.500000") != std::string::npos;
        EXPECT_EQ(saved, answer == IDYES);
        EXPECT_EQ(app_FileOpen(), 0);
        EXPECT_EQ(Force().enabled, 1); // the ini file's (default) settings now
    }
}

TEST_F(ShellTest, OpeningABadFileReportsItAndKeepsTheSettingsInUse)
{
    std::filesystem::create_directories(config_ + "/stickwise");
    WriteText(IniPath(), "VERSION 1\r\nCRASH 0 0.25\r\n");
    const std::string bad = work_ + "/future.FFB";
    WriteText(bad, "VERSION 2\r\nCRASH 1 1.0\r\n");
    WriteText(work_ + "/other.FFB", HalfForceFile()); // two files: the ini file is used
    ASSERT_NE(Start(), nullptr);
    ASSERT_EQ(ffb_GetSettings()->entry[FFB_CRASH].enabled, 0);

    headless_PushOpenFileAnswer(bad.c_str());
    ASSERT_EQ(Click(101), 0);
    const std::vector<HEADLESS_MESSAGE_BOX> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The full path and why: the file is readable but of another version.
    EXPECT_EQ(std::string(boxes[0].text),
              "An error occurred trying to open \"" + bad + "\".\n\nThe file is not a Stickwise settings file.");
    EXPECT_STREQ(boxes[0].caption, APP_MAIN_TITLE);
    EXPECT_EQ(boxes[0].flags, MB_OK | MB_ICONHAND);
    EXPECT_EQ(app_FileOpen(), 0);
    EXPECT_EQ(std::string(app_CurrentFileName()), IniPath());
    // The failed read would have reset them; the ones in use are kept, so
    // leaving does not overwrite the ini file with defaults.
    EXPECT_EQ(ffb_GetSettings()->entry[FFB_CRASH].enabled, 0);
    EXPECT_FLOAT_EQ(ffb_GetSettings()->entry[FFB_CRASH].scale, 0.25f);

    ASSERT_EQ(Click(3), 0);
    EXPECT_NE(ReadText(IniPath()).find("CRASH 0 0.250000"), std::string::npos);
}

// Opening a file with lines the reader does not understand opens it as the
// tolerant reader reads it, then lists the first few of those lines.
TEST_F(ShellTest, OpenTellsWhichLinesWereNotUnderstood)
{
    const std::string path = work_ + "/odd.FFB";
    std::string text = "VERSION 1\r\nFORCE 1 banana\r\nFOO\r\nCRASH 1 0,75\r\n";
    for (int i = 0; i < 4; i++) text += "BAR\x1b[2J\r\n"; // lines 5 to 8
    WriteText(path, text);
    WriteText(work_ + "/other.FFB", HalfForceFile()); // two files: nothing opened at start
    ASSERT_NE(Start(), nullptr);

    headless_PushOpenFileAnswer(path.c_str());
    ASSERT_EQ(Click(101), 0);
    EXPECT_EQ(app_FileOpen(), 1);
    EXPECT_EQ(Force().scale, 0.0f);
    EXPECT_EQ(ffb_GetSettings()->entry[FFB_CRASH].scale, 0.0f);
    const std::vector<HEADLESS_MESSAGE_BOX> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(std::string(boxes[0].text),
              "\"" + path +
                  "\" was opened, but these lines were not understood; they were skipped or read only in part:\n\n"
                  "line 2: FORCE 1 banana\nline 3: FOO\nline 4: CRASH 1 0,75\nline 5: BAR\\e[2J\n"
                  "line 6: BAR\\e[2J\n(2 more)");
    EXPECT_EQ(boxes[0].flags, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_STREQ(boxes[0].caption, APP_MAIN_TITLE);

    // A clean file opens without a word.
    ASSERT_EQ(Click(103), 0); // Close
    headless_PushOpenFileAnswer((work_ + "/other.FFB").c_str());
    ASSERT_EQ(Click(101), 0);
    EXPECT_EQ(app_FileOpen(), 1);
    EXPECT_EQ(headless_MessageBoxCount(), 1);
}

TEST_F(ShellTest, TooLargeFileNamesTheLimitAndItsSize)
{
    const std::string path = work_ + "/huge.FFB";
    WriteText(path, HalfForceFile() + std::string(FFB_MAX_FILE_BYTES, '\n'));
    WriteText(work_ + "/other.FFB", HalfForceFile());
    ASSERT_NE(Start(), nullptr);
    headless_PushOpenFileAnswer(path.c_str());
    ASSERT_EQ(Click(101), 0);
    ASSERT_EQ(headless_MessageBoxCount(), 1);
    EXPECT_EQ(std::string(Boxes()[0].text), "An error occurred trying to open \"" + path +
                                                "\".\n\nFile too large: it has 1048600 bytes, a settings file at most "
                                                "1048576 (1 MiB).");
    EXPECT_EQ(app_FileOpen(), 0);
}

TEST_F(ShellTest, CancelledOpenChangesNothing)
{
    ASSERT_NE(StartWithStick(), nullptr);
    ToggleForceSwitch();
    ASSERT_EQ(Click(101), 0); // nothing queued: the dialog is cancelled
    EXPECT_EQ(headless_OpenDialogCount(), 1);
    EXPECT_EQ(app_FileOpen(), 0);
    EXPECT_EQ(Force().enabled, 0);
    EXPECT_EQ(headless_MessageBoxCount(), 0);
}

TEST_F(ShellTest, SaveWithoutAnOpenFileDoesNothing)
{
    ASSERT_NE(Start(), nullptr);
    win_SendMessage(main_, WM_COMMAND, 102, 0);
    win_SendMessage(main_, WM_COMMAND, 103, 0);
    EXPECT_FALSE(std::filesystem::exists(IniPath()));
    EXPECT_EQ(headless_MessageBoxCount(), 0);
}

TEST_F(ShellTest, ExitWithAnOpenFileAsksOnlyWhenChanged)
{
    WriteText(work_ + "/only.FFB", HalfForceFile());

    // Unchanged: no question, nothing written anywhere.
    ASSERT_NE(StartWithStick(), nullptr);
    ASSERT_EQ(Click(3), 0);
    EXPECT_FALSE(MainAlive());
    EXPECT_EQ(headless_MessageBoxCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(IniPath()));

    // Changed, answered No: leaves without writing.
    headless_Reset();
    app_ForgetClass();
    ASSERT_EQ(fake_Install(), 0);
    ASSERT_NE(StartWithStick(), nullptr);
    ToggleForceSwitch();
    headless_PushMessageBoxAnswer(IDNO);
    ASSERT_EQ(headless_Close(main_), 0);
    EXPECT_FALSE(MainAlive());
    ASSERT_EQ(headless_MessageBoxCount(), 1);
    EXPECT_EQ(ReadText(work_ + "/only.FFB"), HalfForceFile());

    // Changed, answered Yes: saved, then gone.
    headless_Reset();
    app_ForgetClass();
    ASSERT_EQ(fake_Install(), 0);
    ASSERT_NE(StartWithStick(), nullptr);
    ToggleForceSwitch();
    headless_PushMessageBoxAnswer(IDYES);
    ASSERT_EQ(Click(3), 0);
    EXPECT_FALSE(MainAlive());
    EXPECT_NE(ReadText(work_ + "/only.FFB").find("FORCE 1 0.500000"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(IniPath()));
}

TEST_F(ShellTest, FailedSavesAreReportedAndNothingIsLost)
{
    const std::string folder = work_ + "/sub";
    const std::string path = folder + "/gone.FFB";
    std::filesystem::create_directories(folder);
    WriteText(path, HalfForceFile());
    ASSERT_NE(StartWithStick(), nullptr);
    headless_PushOpenFileAnswer(path.c_str());
    ASSERT_EQ(Click(101), 0);
    ASSERT_EQ(app_FileOpen(), 1);
    ToggleForceSwitch();
    std::filesystem::remove_all(folder); // the file's folder vanishes

    // The full path and the system's reason (the folder is gone).
    const std::string failure = "An error occurred trying to save \"" + path + "\".\n\nNo such file or directory.";

    // Save: reported, still counted as changed.
    ASSERT_EQ(Click(102), 0);
    ASSERT_EQ(headless_MessageBoxCount(), 1);
    EXPECT_EQ(std::string(Boxes()[0].text), failure);
    EXPECT_EQ(Boxes()[0].flags, MB_OK | MB_ICONHAND);
    EXPECT_STREQ(Boxes()[0].caption, APP_MAIN_TITLE);
    EXPECT_EQ(app_SettingsChanged(), 1);

    // Close, Yes: reported, the file stays open with its changes.
    headless_PushMessageBoxAnswer(IDYES);
    ASSERT_EQ(Click(103), 0);
    ASSERT_EQ(headless_MessageBoxCount(), 3);
    EXPECT_EQ(std::string(Boxes()[2].text), failure);
    EXPECT_EQ(app_FileOpen(), 1);
    EXPECT_EQ(Force().enabled, 1);

    // Exit, Yes: reported, the window stays.
    headless_PushMessageBoxAnswer(IDYES);
    ASSERT_EQ(Click(3), 0);
    ASSERT_EQ(headless_MessageBoxCount(), 5);
    EXPECT_EQ(std::string(Boxes()[4].text), failure);
    EXPECT_TRUE(MainAlive());
    EXPECT_EQ(Force().enabled, 1);

    // The user may still leave by declining to save.
    headless_PushMessageBoxAnswer(IDNO);
    ASSERT_EQ(Click(3), 0);
    EXPECT_FALSE(MainAlive());
}

TEST_F(ShellTest, FailedIniWriteOnExitAsksBeforeLeaving)
{
    ASSERT_NE(StartWithStick(), nullptr);
    ToggleForceSwitch();
    std::filesystem::remove_all(config_ + "/stickwise");
    WriteText(config_ + "/stickwise", "a file where the folder was");

    headless_PushMessageBoxAnswer(IDNO);
    ASSERT_EQ(Click(3), 0);
    ASSERT_EQ(headless_MessageBoxCount(), 1);
    HEADLESS_MESSAGE_BOX box = Boxes()[0];
    EXPECT_EQ(std::string(box.text), "An error occurred trying to save \"" + IniPath() +
                                         "\".\n\nNot a directory.\n\nExit without saving the settings?");
    EXPECT_EQ(box.flags, MB_YESNO | MB_ICONHAND);
    EXPECT_STREQ(box.caption, APP_MAIN_TITLE);
    EXPECT_TRUE(MainAlive());

    headless_PushMessageBoxAnswer(IDYES);
    ASSERT_EQ(Click(3), 0);
    EXPECT_FALSE(MainAlive());
}

TEST_F(ShellTest, IniLinkedToADeviceIsLeftAloneAndTheBoxSaysWhy)
{
    std::filesystem::create_directories(config_ + "/stickwise");
    std::filesystem::create_symlink("/dev/null", IniPath());
    ASSERT_NE(StartWithStick(), nullptr);

    headless_PushMessageBoxAnswer(IDYES);
    ASSERT_EQ(Click(3), 0);
    ASSERT_EQ(headless_MessageBoxCount(), 1);
    EXPECT_EQ(
        std::string(Boxes()[0].text),
        "An error occurred trying to save \"" + IniPath() +
            "\".\n\nIt is not a regular file (a device, a pipe or a socket).\n\nExit without saving the settings?");
    EXPECT_FALSE(MainAlive());
    EXPECT_TRUE(std::filesystem::is_symlink(IniPath()));
    EXPECT_EQ(std::filesystem::read_symlink(IniPath()), "/dev/null");
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

TEST_F(ShellTest, ARunLeavesNoBlockBehind)
{
    AddStick("Stick 1", "Sidewinder", 1);
    const int32_t before = emem_GetLiveCount();
    ASSERT_NE(Start(), nullptr);
    for (int32_t page = 1; page < PAGES_COUNT; page++) ASSERT_EQ(SelectTab(page), 0);
    headless_AdvanceTimers(500);
    ASSERT_EQ(Click(3), 0);
    EXPECT_FALSE(MainAlive());
    EXPECT_EQ(emem_GetLiveCount(), before);
}

} // namespace

namespace {

TEST_F(ShellTest, OpeningANewNameOffersToCreateItFromTheSettingsInUse)
{
    ASSERT_NE(StartWithStick(), nullptr);
    ToggleForceSwitch(); // the settings in use differ from the defaults
    const std::string path = work_ + "/first.FFB";

    // No: nothing is created, nothing opened.
    headless_PushOpenFileAnswer(path.c_str());
    headless_PushMessageBoxAnswer(IDNO);
    ASSERT_EQ(Click(101), 0);
    ASSERT_EQ(headless_MessageBoxCount(), 1);
    EXPECT_EQ(std::string(Boxes()[0].text), "\"" + path + "\" does not exist.\n\nCreate it with the current settings?");
    EXPECT_EQ(Boxes()[0].flags, MB_YESNO | MB_ICONQUESTION);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(app_FileOpen(), 0);

    // Yes: written from the settings in use and opened, nothing changed yet.
    headless_PushOpenFileAnswer(path.c_str());
    headless_PushMessageBoxAnswer(IDYES);
    ASSERT_EQ(Click(101), 0);
    ASSERT_EQ(headless_MessageBoxCount(), 2);
    EXPECT_EQ(app_FileOpen(), 1);
    EXPECT_EQ(std::string(app_CurrentFileName()), path);
    EXPECT_EQ(app_SettingsChanged(), 0);
    EXPECT_NE(ReadText(path).find("FORCE 0 "), std::string::npos);

    // A name in a folder that does not exist: no offer that cannot be kept,
    // the error names the missing folder.
    ASSERT_EQ(Click(103), 0); // close the file first
    const std::string nowhere = work_ + "/missing/new.FFB";
    headless_PushOpenFileAnswer(nowhere.c_str());
    ASSERT_EQ(Click(101), 0);
    ASSERT_EQ(headless_MessageBoxCount(), 3);
    EXPECT_EQ(std::string(Boxes().back().text), "An error occurred trying to create \"" + nowhere +
                                                    "\".\n\nThe folder \"" + work_ + "/missing\" does not exist.");
    EXPECT_EQ(Boxes().back().flags, MB_OK | MB_ICONHAND);
    EXPECT_FALSE(std::filesystem::exists(work_ + "/missing"));
    EXPECT_EQ(app_FileOpen(), 0);
}

TEST_F(ShellTest, OpenDialogNamesWithoutExtensionOrOfFolders)
{
    ASSERT_NE(StartWithStick(), nullptr);
    std::filesystem::create_directories(work_ + "/sticks");

    // A folder's name only navigates: the dialog comes back inside it, and
    // a name typed there without an extension is made a .FFB file, which
    // the dialog's filter shows.
    headless_PushOpenFileAnswer((work_ + "/sticks").c_str());
    headless_PushOpenFileAnswer((work_ + "/sticks/noext").c_str());
    headless_PushMessageBoxAnswer(IDYES);
    ASSERT_EQ(Click(101), 0);
    ASSERT_EQ(headless_OpenDialogCount(), 2);
    HEADLESS_OPEN_DIALOG again = {};
    headless_OpenDialogAt(1, &again);
    EXPECT_STREQ(again.initialDir, (work_ + "/sticks").c_str());
    ASSERT_EQ(headless_MessageBoxCount(), 1) << "no offer to create a file named like the folder";
    EXPECT_EQ(std::string(Boxes()[0].text),
              "\"" + work_ + "/sticks/noext.FFB\" does not exist.\n\nCreate it with the current settings?");
    EXPECT_TRUE(std::filesystem::exists(work_ + "/sticks/noext.FFB"));
    EXPECT_FALSE(std::filesystem::exists(work_ + "/sticks/noext"));
    EXPECT_EQ(std::string(app_CurrentFileName()), work_ + "/sticks/noext.FFB");

    // A file that exists as typed is opened as it is, extension or not.
    ASSERT_EQ(Click(103), 0);
    WriteText(work_ + "/plain", HalfForceFile());
    headless_PushOpenFileAnswer((work_ + "/plain").c_str());
    ASSERT_EQ(Click(101), 0);
    EXPECT_EQ(std::string(app_CurrentFileName()), work_ + "/plain");
    EXPECT_EQ(headless_MessageBoxCount(), 1);
}

TEST_F(ShellTest, FileLabelMarksUnsavedChangesUntilSaved)
{
    WriteText(work_ + "/x.FFB", HalfForceFile());
    ASSERT_NE(StartWithStick(), nullptr);
    ASSERT_STREQ(headless_Text(Control(100)), "x.FFB");
    ToggleForceSwitch();
    EXPECT_STREQ(headless_Text(Control(100)), "x.FFB (changed)");
    EXPECT_STREQ(headless_Text(main_), APP_MAIN_TITLE) << "the title stays as it is";
    ASSERT_EQ(Click(102), 0); // Save
    EXPECT_STREQ(headless_Text(Control(100)), "x.FFB");
    ToggleForceSwitch();
    ToggleForceSwitch(); // back as saved: nothing to mark
    EXPECT_STREQ(headless_Text(Control(100)), "x.FFB");
}

TEST_F(ShellTest, FocusStaysOnAUsableButtonAfterOpenAndClose)
{
    WriteText(work_ + "/a.FFB", HalfForceFile());
    WriteText(work_ + "/b.FFB", HalfForceFile()); // two: nothing opened at start
    ASSERT_NE(StartWithStick(), nullptr);
    headless_PushOpenFileAnswer((work_ + "/a.FFB").c_str());
    ASSERT_EQ(Click(101), 0);
    ASSERT_EQ(app_FileOpen(), 1);
    EXPECT_EQ(headless_Focus(), Control(102)) << "Open is greyed: Save takes the focus";
    ASSERT_EQ(Click(103), 0);
    EXPECT_EQ(headless_Focus(), Control(101)) << "Close is greyed: Open takes the focus";
}

TEST_F(ShellTest, FocusStaysOnTheTabBarWhenThePageChanges)
{
    ASSERT_NE(StartWithStick(), nullptr);
    for (const int32_t page : {PAGES_FORCE_FEEDBACK, PAGES_INFO, PAGES_FILES}) {
        win_SetFocus(Control(101)); // a control of the page being left
        ASSERT_EQ(SelectTab(page), 0);
        EXPECT_EQ(headless_Focus(), Tab()) << page;
    }
}

TEST_F(ShellTest, SettingsFileNamedOnTheCommandLineIsOpened)
{
    WriteText(work_ + "/lone.FFB", "VERSION 1\r\n"); // would be opened without a name given
    WriteText(work_ + "/given.ffb", HalfForceFile());
    WriteText(work_ + "/plain settings", HalfForceFile());
    struct Case {
        const char* line;
        const char* opened; // null: nothing opened
        int32_t boxes;
    };
    const std::string missing = work_ + "/missing.FFB";
    const std::string full = work_ + "/given.ffb"; // as a file manager passes it
    const Case cases[] = {
        {"given.ffb", "given.ffb", 0},
        {full.c_str(), full.c_str(), 0},
        {"\"plain settings\"", "plain settings", 0}, // a file as a file manager passes it, blanks and all
        {"-a given.ffb", nullptr, 1},                // the flags keep their meaning: about only
        {"/a given.ffb", nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        headless_Reset();
        app_ResetState();
        app_ForgetClass();
        ASSERT_EQ(fake_Install(), 0);
        struct Seen {
            int32_t open;
            std::string name;
        };
        static Seen seen;
        seen = {0, ""};
        headless_SetIdleHandler(
            [](void*) {
                if (!win_IsWindow(app_MainWindow())) return;
                seen = {app_FileOpen(), app_CurrentFileName()};
                headless_Close(app_MainWindow());
            },
            nullptr);
        EXPECT_EQ(app_Main(c.line), 0);
        EXPECT_EQ(headless_MessageBoxCount(), c.boxes);
        if (c.opened != nullptr) {
            EXPECT_EQ(seen.open, 1);
            EXPECT_EQ(seen.name, c.opened);
            EXPECT_FLOAT_EQ(Force().scale, 0.5f);
        }
    }

    // A .FFB name that names nothing: the window opens on the usual
    // settings and says why the file was not read.
    headless_Reset();
    app_ResetState();
    app_ForgetClass();
    ASSERT_EQ(fake_Install(), 0);
    app_SetStartupFile(missing.c_str());
    ASSERT_NE(Start(), nullptr);
    EXPECT_EQ(app_FileOpen(), 0);
    ASSERT_EQ(headless_MessageBoxCount(), 1);
    EXPECT_EQ(std::string(Boxes()[0].text),
              "An error occurred trying to open \"" + missing + "\".\n\nNo such file or directory.");
    app_SetStartupFile(nullptr);

    // Any other word stays an illegal argument, and only one file is taken.
    headless_Reset();
    EXPECT_EQ(app_Main("given.ffb lone.FFB"), -1);
    ASSERT_EQ(headless_MessageBoxCount(), 1);
    EXPECT_STREQ(Boxes()[0].text, "Illegal argument \"lone.FFB\"!");
}

} // namespace
