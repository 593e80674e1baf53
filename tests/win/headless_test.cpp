// The window layer on the headless backend: records, dispatch, controls,
// timers, the loop and the scripted dialogs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/win/win.h"
#include "platform/win/win_backend.h"
#include "platform/win/win_headless.h"
#include "win/win_test_support.h"

namespace {

class Headless : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless_Reset();
        RegisterTestClass();
        main = MakeTopLevel(800, 600);
        ASSERT_NE(main, nullptr);
        g_received.clear();
    }
    void TearDown() override
    {
        g_reaction = nullptr;
        headless_Reset();
    }

    HWND Child(const char* className, uint32_t style, uint32_t exStyle, intptr_t id, const char* text = "")
    {
        HWND child =
            win_CreateWindow(exStyle, className, text, style, 11, 11, 98, 18, main, 0, win_GetInstance(), nullptr);
        if (child != nullptr) win_SetWindowLong(child, GWL_ID, id);
        return child;
    }

    HWND main = nullptr;
};

TEST_F(Headless, CreationSendsCreateThenSizeAndDestructionGoesParentFirst)
{
    int marker = 0;
    g_received.clear();
    HWND top = win_CreateWindow(0, "testclass", "Title", WS_OVERLAPPEDWINDOW, 5, 6, 1200, 900, nullptr, 0,
                                win_GetInstance(), &marker);
    ASSERT_NE(top, nullptr);
    ASSERT_GE(g_received.size(), 2u);
    EXPECT_EQ(g_received[0].message, WM_CREATE);
    EXPECT_EQ(g_received[0].createName, "Title");
    EXPECT_EQ(g_received[0].createParams, &marker);
    EXPECT_EQ(g_received[1].message, WM_SIZE);
    EXPECT_EQ(static_cast<uint32_t>(g_received[1].lParam), win_MakeLong(1200, 900));

    HWND inner =
        win_CreateWindow(0, "TESTCLASS", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top, 7, win_GetInstance(), nullptr);
    HWND button = win_CreateWindow(0, "BUTTON", "OK", WS_CHILD, 0, 0, 10, 10, inner, 8, win_GetInstance(), nullptr);
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(button, nullptr);
    g_received.clear();
    EXPECT_EQ(win_DestroyWindow(top), 0);
    const std::vector<ReceivedMessage> destroyed = Received(WM_DESTROY);
    ASSERT_EQ(destroyed.size(), 2u); // the button's procedure is the built-in one
    EXPECT_EQ(destroyed[0].window, top);
    EXPECT_EQ(destroyed[1].window, inner);
    EXPECT_EQ(win_IsWindow(top), 0);
    EXPECT_EQ(win_IsWindow(inner), 0);
    EXPECT_EQ(win_IsWindow(button), 0);
    // A dead handle reaches no procedure.
    g_received.clear();
    EXPECT_EQ(win_SendMessage(top, WM_USER, 0, 0), 0);
    EXPECT_TRUE(g_received.empty());
    EXPECT_EQ(win_DestroyWindow(top), -1);
}

TEST_F(Headless, FailedCreateMessageLeavesNoWindow)
{
    const int32_t before = headless_LiveWindowCount();
    ASSERT_EQ(win_RegisterClass(
                  "FAILCLASS",
                  [](HWND w, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
                      if (m == WM_CREATE) return -1;
                      return win_DefWindowProc(w, m, wp, lp);
                  },
                  nullptr, 0),
              0);
    EXPECT_EQ(win_CreateWindow(0, "FAILCLASS", "x", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(headless_LiveWindowCount(), before);
}

TEST_F(Headless, ClassRegistrationAndCreationRefuseBadArguments)
{
    EXPECT_EQ(win_RegisterClass("TestClass", RecordingProc, nullptr, 0), -1); // same name, other case
    EXPECT_EQ(win_RegisterClass("button", RecordingProc, nullptr, 0), -1);    // a built-in class
    EXPECT_EQ(win_RegisterClass(nullptr, RecordingProc, nullptr, 0), -1);
    EXPECT_EQ(win_RegisterClass("NOPROC", nullptr, nullptr, 0), -1);
    EXPECT_EQ(win_RegisterClass("", RecordingProc, nullptr, 0), -1);
    EXPECT_EQ(win_RegisterClass(std::string(64, 'x').c_str(), RecordingProc, nullptr, 0), -1);

    EXPECT_EQ(win_CreateWindow(0, "NOSUCHCLASS", "", 0, 0, 0, 1, 1, nullptr, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(win_CreateWindow(0, nullptr, "", 0, 0, 0, 1, 1, nullptr, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(win_CreateWindow(0, "BUTTON", "", WS_CHILD, 0, 0, 1, 1, nullptr, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(win_CreateStatusWindow(WS_VISIBLE, "", nullptr, 0), nullptr);

    HWND dead = Child("STATIC", WS_CHILD, 0, 5);
    ASSERT_NE(dead, nullptr);
    win_DestroyWindow(dead);
    EXPECT_EQ(win_CreateWindow(0, "BUTTON", "", WS_CHILD, 0, 0, 1, 1, dead, 0, nullptr, nullptr), nullptr);

    headless_FailCreation("LISTBOX");
    EXPECT_EQ(Child("LISTBOX", WS_CHILD, 0, 1), nullptr);
    EXPECT_NE(Child("EDIT", WS_CHILD, 0, 1), nullptr);
}

TEST_F(Headless, ControlsKeepTheirClassStylesAndPlace)
{
    struct Case {
        const char* className;
        uint32_t style;
        uint32_t exStyle;
    };
    const Case cases[] = {
        {"STATIC", 0x50000000, WS_EX_STATICEDGE},            // label
        {"STATIC", 0x50000001, WS_EX_STATICEDGE},            // centred label
        {"BUTTON", 0x50000003, WS_EX_STATICEDGE},            // check box
        {"BUTTON", 0x50000000, 0},                           // push button
        {"EDIT", 0x50000000, WS_EX_CLIENTEDGE},              // edit box
        {"LISTBOX", 0x50200101, WS_EX_CLIENTEDGE},           // list box
        {"msctls_trackbar32", 0x50000001, WS_EX_CLIENTEDGE}, // horizontal trackbar
        {"msctls_trackbar32", 0x50000003, WS_EX_CLIENTEDGE}, // vertical trackbar
        {"SysTabControl32", WS_CHILD | WS_VISIBLE, 0},
    };
    EXPECT_EQ(0x50000000u, WS_CHILD | WS_VISIBLE);
    EXPECT_EQ(0x50200101u, WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT);
    EXPECT_EQ(0x50000003u, WS_CHILD | WS_VISIBLE | TBS_AUTOTICKS | TBS_VERT);
    EXPECT_EQ(0x50000003u, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX);
    intptr_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        HWND control = Child(c.className, c.style, c.exStyle, id);
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(headless_ClassName(control), c.className);
        EXPECT_EQ(headless_Style(control), c.style);
        EXPECT_EQ(headless_ExStyle(control), c.exStyle);
        EXPECT_EQ(win_GetParent(control), main);
        EXPECT_EQ(win_GetDlgItem(main, id), control);
        EXPECT_EQ(headless_FindChild(main, id), control);
        EXPECT_EQ(win_IsWindowVisible(control), 1);
        RECT rect;
        ASSERT_EQ(win_GetClientRect(control, &rect), 0);
        EXPECT_EQ(rect.right, 98);
        EXPECT_EQ(rect.bottom, 18);
        ++id;
    }
    EXPECT_EQ(headless_ChildCount(main), 9);
}

TEST_F(Headless, TrackbarUnpacksSignedRangeAndClampsPositions)
{
    HWND slider = Child("msctls_trackbar32", 0x50000001, WS_EX_CLIENTEDGE, 304);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(win_MakeLong(-100, 100), 0x0064FF9Cu);
    win_SendMessage(slider, TBM_SETRANGE, 1, static_cast<LPARAM>(win_MakeLong(-100, 100)));
    win_SendMessage(slider, TBM_SETTICFREQ, 25, 0);
    EXPECT_EQ(win_SendMessage(slider, TBM_GETRANGEMIN, 0, 0), -100);
    EXPECT_EQ(win_SendMessage(slider, TBM_GETRANGEMAX, 0, 0), 100);
    EXPECT_EQ(headless_TrackbarTicFrequency(slider), 25);

    const struct {
        LPARAM set;
        LRESULT expected;
    } positions[] = {{-55, -55}, {0, 0}, {100, 100}, {150, 100}, {-101, -100}};
    for (const auto& p : positions) {
        win_SendMessage(slider, TBM_SETPOS, 1, p.set);
        EXPECT_EQ(win_SendMessage(slider, TBM_GETPOS, 0, 0), p.expected) << "set " << p.set;
    }
    // A narrower range pulls the position in.
    win_SendMessage(slider, TBM_SETRANGE, 1, static_cast<LPARAM>(win_MakeLong(0, 50)));
    EXPECT_EQ(win_SendMessage(slider, TBM_GETPOS, 0, 0), 0);
    win_SendMessage(slider, TBM_SETPOS, 1, 40);

    // The user's drag changes the position without a message to the parent.
    g_received.clear();
    EXPECT_EQ(headless_SetTrackbarPos(slider, 70), 0);
    EXPECT_EQ(win_SendMessage(slider, TBM_GETPOS, 0, 0), 50);
    EXPECT_TRUE(g_received.empty());
    win_EnableWindow(slider, 0);
    EXPECT_EQ(headless_SetTrackbarPos(slider, 10), -1);
    EXPECT_EQ(win_SendMessage(slider, TBM_GETPOS, 0, 0), 50);
}

TEST_F(Headless, ListBoxKeepsItemsAndNotifiesOnlyUserSelection)
{
    HWND list = Child("LISTBOX", 0x50200101, WS_EX_CLIENTEDGE, 105);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(win_SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
    const char* names[] = {"0 : Stick A", "1 : Pad B", "2 : Wheel C"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(win_SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[i])), i);
    }
    EXPECT_EQ(win_SendMessage(list, LB_ADDSTRING, 0, 0), LB_ERR);
    EXPECT_EQ(win_SendMessage(list, LB_GETCOUNT, 0, 0), 3);
    char text[32];
    ASSERT_EQ(win_SendMessage(list, LB_GETTEXTLEN, 1, 0), 9);
    EXPECT_EQ(win_SendMessage(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text)), 9);
    EXPECT_STREQ(text, "1 : Pad B");

    g_received.clear();
    EXPECT_EQ(win_SendMessage(list, LB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(win_SendMessage(list, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(win_SendMessage(list, LB_SETCURSEL, 7, 0), LB_ERR);
    EXPECT_EQ(win_SendMessage(list, LB_GETCURSEL, 0, 0), 2);
    EXPECT_TRUE(Received(WM_COMMAND).empty());

    EXPECT_EQ(headless_SelectListItem(list, 1), 0);
    const std::vector<ReceivedMessage> commands = Received(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].window, main);
    EXPECT_EQ(commands[0].wParam, static_cast<WPARAM>(win_MakeLong(105, LBN_SELCHANGE)));
    EXPECT_EQ(commands[0].lParam, reinterpret_cast<LPARAM>(list));
    EXPECT_EQ(win_SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(headless_SelectListItem(list, 3), -1);

    EXPECT_EQ(win_SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
    EXPECT_EQ(win_SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
    win_SendMessage(list, LB_SETCURSEL, 0, 0);
    win_SendMessage(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(win_SendMessage(list, LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(win_SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);

    // Without LBS_NOTIFY the parent hears nothing.
    HWND quiet = Child("LISTBOX", WS_CHILD | WS_VISIBLE, 0, 106);
    win_SendMessage(quiet, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
    g_received.clear();
    EXPECT_EQ(headless_SelectListItem(quiet, 0), 0);
    EXPECT_TRUE(Received(WM_COMMAND).empty());
}

TEST_F(Headless, ButtonsAndCheckBoxesSendPackedCommands)
{
    HWND button = Child("BUTTON", 0x50000000, 0, 553, "D");
    HWND check = Child("BUTTON", 0x50000003, WS_EX_STATICEDGE, 302);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(check, nullptr);

    EXPECT_EQ(headless_Click(button), 0);
    std::vector<ReceivedMessage> commands = Received(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(win_LoWord(commands[0].wParam), 553);
    EXPECT_EQ(win_HiWord(commands[0].wParam), BN_CLICKED);
    EXPECT_EQ(commands[0].lParam, reinterpret_cast<LPARAM>(button));

    // Setting the check is silent; the user's toggle notifies.
    g_received.clear();
    win_SendMessage(check, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(win_SendMessage(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(Received(WM_COMMAND).empty());
    EXPECT_EQ(headless_Click(check), 0);
    EXPECT_EQ(win_SendMessage(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    commands = Received(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, static_cast<WPARAM>(win_MakeLong(302, BN_CLICKED)));
    EXPECT_EQ(win_SendMessage(button, BM_GETCHECK, 0, 0), 0); // push buttons have no check

    // Disabled controls take no clicks; enabling reports the previous state.
    EXPECT_EQ(win_EnableWindow(button, 0), 0);
    EXPECT_EQ(win_EnableWindow(button, 0), 1);
    EXPECT_EQ(win_IsWindowEnabled(button), 0);
    g_received.clear();
    EXPECT_EQ(headless_Click(button), -1);
    EXPECT_TRUE(Received(WM_COMMAND).empty());
    EXPECT_EQ(win_EnableWindow(button, 1), 1);
    EXPECT_EQ(headless_Click(button), 0);
    EXPECT_EQ(headless_Click(main), -1); // not a button
}

TEST_F(Headless, EditBoxNotifiesOnEveryTextChange)
{
    HWND edit = Child("EDIT", 0x50000000, WS_EX_CLIENTEDGE, 328);
    ASSERT_NE(edit, nullptr);
    win_SendMessage(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("500"));
    std::vector<ReceivedMessage> commands = Received(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, static_cast<WPARAM>(win_MakeLong(328, EN_CHANGE)));

    EXPECT_EQ(headless_SetEditText(edit, "1250"), 0);
    EXPECT_EQ(Received(WM_COMMAND).size(), 2u);
    char text[8];
    EXPECT_EQ(win_SendMessage(edit, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)), 4);
    EXPECT_STREQ(text, "1250");
    // A short buffer gets the text cut, always terminated.
    char small[3];
    EXPECT_EQ(win_SendMessage(edit, WM_GETTEXT, sizeof small, reinterpret_cast<LPARAM>(small)), 2);
    EXPECT_STREQ(small, "12");
    EXPECT_EQ(win_SendMessage(edit, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(small)), 0);
    EXPECT_EQ(win_SendMessage(edit, WM_GETTEXTLENGTH, 0, 0), 4);
}

TEST_F(Headless, TabControlNotifiesUserSelectionAfterItChanged)
{
    HWND tab = win_CreateWindow(0, "SysTabControl32", "", WS_CHILD | WS_VISIBLE, 0, 4, 800, 518, main, 0,
                                win_GetInstance(), nullptr);
    ASSERT_NE(tab, nullptr);
    const char* names[] = {" File/Joysticks ", " Info ", " Force Feedback ", " Forces ", " Effects ", " Misc "};
    for (int i = 0; i < 6; ++i) {
        TCITEM item = {TCIF_TEXT | TCIF_PARAM, 0, 0, names[i], 0, 0, 0};
        EXPECT_EQ(win_SendMessage(tab, TCM_INSERTITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)), i);
    }
    EXPECT_EQ(win_SendMessage(tab, TCM_GETITEMCOUNT, 0, 0), 6);
    EXPECT_EQ(win_SendMessage(tab, TCM_GETCURSEL, 0, 0), 0);
    TCITEM read = {TCIF_TEXT, 0, 0, nullptr, 0, 0, 0};
    ASSERT_EQ(win_SendMessage(tab, TCM_GETITEM, 2, reinterpret_cast<LPARAM>(&read)), 1);
    EXPECT_STREQ(read.text, " Force Feedback ");

    g_received.clear();
    EXPECT_EQ(win_SendMessage(tab, TCM_SETCURSEL, 4, 0), 0);
    EXPECT_EQ(win_SendMessage(tab, TCM_SETCURSEL, 9, 0), -1);
    EXPECT_EQ(win_SendMessage(tab, TCM_GETCURSEL, 0, 0), 4);
    EXPECT_TRUE(Received(WM_NOTIFY).empty());

    EXPECT_EQ(headless_SelectTab(tab, 1), 0);
    std::vector<ReceivedMessage> notes = Received(WM_NOTIFY);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].window, main);
    EXPECT_EQ(notes[0].notify.hwndFrom, tab);
    EXPECT_EQ(notes[0].notify.code, TCN_SELCHANGE);
    EXPECT_EQ(notes[0].tabSelection, 1); // already selected when the parent asks
    // The tab already shown is no change.
    EXPECT_EQ(headless_SelectTab(tab, 1), 0);
    EXPECT_EQ(Received(WM_NOTIFY).size(), 1u);
    EXPECT_EQ(headless_SelectTab(tab, 6), -1);
}

TEST_F(Headless, StatusWindowSitsAtTheBottomAndKeepsPaneTexts)
{
    HWND status = win_CreateStatusWindow(0x50800000, "", main, 0);
    ASSERT_NE(status, nullptr);
    RECT rect;
    ASSERT_EQ(win_GetWindowRect(status, &rect), 0);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 580);
    EXPECT_EQ(rect.right - rect.left, 800);
    EXPECT_EQ(rect.bottom - rect.top, 20);

    // The parent grows; WM_SIZE to the bar fits it again.
    win_MoveWindow(main, 0, 0, 1000, 700, 1);
    win_SendMessage(status, WM_SIZE, 0, 0);
    ASSERT_EQ(win_GetWindowRect(status, &rect), 0);
    EXPECT_EQ(rect.top, 680);
    EXPECT_EQ(rect.right, 1000);

    const int32_t edges[4] = {510, 530, 550, 600};
    EXPECT_EQ(win_SendMessage(status, SB_SETPARTS, 4, reinterpret_cast<LPARAM>(edges)), 1);
    int32_t read[4] = {};
    EXPECT_EQ(win_SendMessage(status, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(read)), 4);
    EXPECT_EQ(read[3], 600);
    EXPECT_EQ(win_SendMessage(status, SB_SETPARTS, 0, reinterpret_cast<LPARAM>(edges)), 0);

    EXPECT_EQ(win_SendMessage(status, SB_SETTEXT, 2 | SBT_POPOUT, reinterpret_cast<LPARAM>("F")), 1);
    EXPECT_EQ(win_SendMessage(status, SB_SETTEXT, 4, reinterpret_cast<LPARAM>("x")), 0); // no such pane
    char text[256];
    const LRESULT got = win_SendMessage(status, SB_GETTEXT, 2, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(win_LoWord(static_cast<uintptr_t>(got)), 1);
    EXPECT_EQ(win_HiWord(static_cast<uintptr_t>(got)), SBT_POPOUT);
    EXPECT_STREQ(text, "F");
    EXPECT_STREQ(headless_PaneText(status, 2), "F");

    // A long text is cut to 255 bytes, so a 256-byte buffer always holds it.
    const std::string longText(400, 'n');
    win_SendMessage(status, SB_SETTEXT, 0, reinterpret_cast<LPARAM>(longText.c_str()));
    EXPECT_EQ(
        win_LoWord(static_cast<uintptr_t>(win_SendMessage(status, SB_GETTEXT, 0, reinterpret_cast<LPARAM>(text)))),
        255);
    EXPECT_EQ(std::strlen(text), 255u);
}

TEST_F(Headless, ScopeCopiesThePictureItIsGivenWithinItsLimits)
{
    HWND top = MakeTopLevel(400, 300);
    HWND scope =
        win_CreateWindow(0, WC_SCOPE, "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, top, 7, win_GetInstance(), nullptr);
    ASSERT_NE(scope, nullptr);
    const WIN_SCOPE* shown = headless_Scope(scope);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->lineCount, 0) << "an empty picture at first";
    EXPECT_EQ(reinterpret_cast<const WIN_SCOPE*>(win_SendMessage(scope, SCM_GETDATA, 0, 0)), shown);
    EXPECT_EQ(headless_Scope(top), nullptr) << "not a scope";

    static WIN_SCOPE picture;
    picture = WIN_SCOPE{};
    picture.timeFrom = -10.0f;
    picture.valueMin = -1.0f;
    picture.valueMax = 1.0f;
    picture.lineCount = WIN_SCOPE_MAX_LINES + 5;                           // limited to the lines there are
    std::memset(picture.lines[0].name, 'a', sizeof picture.lines[0].name); // no terminator
    picture.lines[0].count = WIN_SCOPE_MAX_SAMPLES + 1;
    picture.lines[0].width = 0; // at least one pixel
    picture.lines[0].samples[WIN_SCOPE_MAX_SAMPLES - 1] = 0.25f;
    picture.markCount = 1;
    picture.marks[0] = WIN_SCOPE_MARK{-2.5f, WIN_SCOPE_MARK_ALERT, 0xE00000, "DIERR_INPUTLOST"};
    EXPECT_EQ(win_SendMessage(scope, SCM_SETDATA, 0, reinterpret_cast<LPARAM>(&picture)), 1);
    EXPECT_EQ(win_SendMessage(scope, SCM_SETDATA, 0, 0), 0);
    picture.lines[0].samples[WIN_SCOPE_MAX_SAMPLES - 1] = 0.5f; // the control holds its own copy

    EXPECT_FLOAT_EQ(shown->timeFrom, -10.0f);
    EXPECT_EQ(shown->lineCount, WIN_SCOPE_MAX_LINES);
    EXPECT_EQ(std::strlen(shown->lines[0].name), static_cast<size_t>(WIN_SCOPE_TEXT_MAX));
    EXPECT_EQ(shown->lines[0].count, WIN_SCOPE_MAX_SAMPLES);
    EXPECT_EQ(shown->lines[0].width, 1);
    EXPECT_FLOAT_EQ(shown->lines[0].samples[WIN_SCOPE_MAX_SAMPLES - 1], 0.25f);
    EXPECT_EQ(shown->markCount, 1);
    EXPECT_STREQ(shown->marks[0].text, "DIERR_INPUTLOST");
}

TEST_F(Headless, FunctionKeysReachTheTopLevelWindow)
{
    HWND top = MakeTopLevel(200, 100);
    HWND button =
        win_CreateWindow(0, WC_BUTTON, "B", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, top, 1, win_GetInstance(), nullptr);
    g_received.clear();
    EXPECT_EQ(headless_KeyDown(button, VK_F2), 0);
    const std::vector<ReceivedMessage> keys = Received(WM_KEYDOWN);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].window, top);
    EXPECT_EQ(keys[0].wParam, VK_F2);
    EXPECT_EQ(headless_KeyDown(button, VK_F12 + 1), -1);
    EXPECT_EQ(headless_KeyDown(button, 'A'), -1);
    EXPECT_EQ(Received(WM_KEYDOWN).size(), 1u);

    // A window that takes every key gets the others too, for as long as it takes them.
    EXPECT_EQ(win_TakeAllKeys(button, 1), -1) << "only a top-level window takes them";
    ASSERT_EQ(win_TakeAllKeys(top, 1), 0);
    EXPECT_EQ(win_TakeAllKeysOf(button), 1);
    EXPECT_EQ(headless_KeyDown(button, 'A'), 0);
    EXPECT_EQ(headless_KeyDown(button, WIN_KEY_OTHER), 0);
    ASSERT_EQ(Received(WM_KEYDOWN).size(), 3u);
    EXPECT_EQ(Received(WM_KEYDOWN)[1].wParam, static_cast<WPARAM>('A'));
    EXPECT_EQ(Received(WM_KEYDOWN)[1].window, top);
    ASSERT_EQ(win_TakeAllKeys(top, 0), 0);
    EXPECT_EQ(headless_KeyDown(button, 'A'), -1);
    EXPECT_EQ(win_TakeAllKeysOf(button), 0);
}

TEST_F(Headless, TimersFireWhenTimeAdvancesAndStopWithTheirWindow)
{
    ASSERT_EQ(win_SetTimer(main, 1, 100), 0);
    EXPECT_EQ(headless_AdvanceTimers(99), 0);
    EXPECT_EQ(headless_AdvanceTimers(1), 1);
    EXPECT_EQ(headless_AdvanceTimers(1000), 10);
    const std::vector<ReceivedMessage> ticks = Received(WM_TIMER);
    ASSERT_EQ(ticks.size(), 11u);
    EXPECT_EQ(ticks[0].wParam, 1u);
    EXPECT_EQ(ticks[0].window, main);

    // Setting the same id again restarts it with the new interval.
    ASSERT_EQ(win_SetTimer(main, 1, 250), 0);
    EXPECT_EQ(headless_AdvanceTimers(1000), 4);
    EXPECT_EQ(win_KillTimer(main, 1), 0);
    EXPECT_EQ(win_KillTimer(main, 1), -1);
    EXPECT_EQ(headless_AdvanceTimers(1000), 0);

    EXPECT_EQ(win_SetTimer(main, 0, 100), -1);
    EXPECT_EQ(win_SetTimer(main, 2, 0), -1);
    EXPECT_EQ(win_SetTimer(nullptr, 2, 100), -1);
    ASSERT_EQ(win_SetTimer(main, 2, 100), 0);
    win_DestroyWindow(main);
    EXPECT_EQ(headless_AdvanceTimers(1000), 0);
}

TEST_F(Headless, WatchedFdSendsItsMessageWhileReadableAndEndsWithItsWindow)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    constexpr uint32_t kReadable = WM_USER + 5;
    EXPECT_EQ(win_WatchFd(main, -1, kReadable), -1);
    EXPECT_EQ(win_WatchFd(main, fds[0], 0), -1);
    EXPECT_EQ(win_WatchFd(nullptr, fds[0], kReadable), -1);
    ASSERT_EQ(win_WatchFd(main, fds[0], kReadable), 0);

    EXPECT_EQ(headless_PollWatches(0), 0); // nothing written yet
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_EQ(headless_PollWatches(0), 1);
    const std::vector<ReceivedMessage> ready = Received(kReadable);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].window, main);
    EXPECT_EQ(ready[0].wParam, static_cast<WPARAM>(fds[0]));
    // Unread data keeps the fd readable; the message comes again.
    EXPECT_EQ(headless_PollWatches(0), 1);

    // The loop delivers it as well: the procedure reads and quits.
    g_reaction = [](HWND, uint32_t message, WPARAM wParam, LPARAM) {
        if (message != WM_USER + 5) return false;
        char c;
        if (read(static_cast<int>(wParam), &c, 1) == 1) win_PostQuitMessage(9);
        return true;
    };
    EXPECT_EQ(win_RunMessageLoop(), 9);
    EXPECT_EQ(headless_PollWatches(0), 0);

    EXPECT_EQ(win_UnwatchFd(main, fds[0]), 0);
    EXPECT_EQ(win_UnwatchFd(main, fds[0]), -1);
    ASSERT_EQ(write(fds[1], "y", 1), 1);
    EXPECT_EQ(headless_PollWatches(0), 0);

    ASSERT_EQ(win_WatchFd(main, fds[0], kReadable), 0);
    win_DestroyWindow(main);
    EXPECT_EQ(headless_PollWatches(0), 0);
    close(fds[0]);
    close(fds[1]);
}

TEST_F(Headless, MessageLoopReturnsTheQuitCode)
{
    win_PostQuitMessage(3);
    EXPECT_EQ(win_RunMessageLoop(), 3);
    // Nothing could ever post the quit message.
    EXPECT_EQ(win_RunMessageLoop(), -1);

    // The fifth tick posts the quit message.
    static int ticks = 0;
    ticks = 0;
    g_reaction = [](HWND, uint32_t message, WPARAM, LPARAM) {
        if (message == WM_TIMER && ++ticks == 5) win_PostQuitMessage(-2);
        return false;
    };
    ASSERT_EQ(win_SetTimer(main, 1, 100), 0);
    EXPECT_EQ(win_RunMessageLoop(), -2);
    EXPECT_EQ(headless_Now(), 500u);
}

TEST_F(Headless, CloseBoxSendsCloseAndTheDefaultDestroys)
{
    // The procedure posts the quit message on its destruction, like a main window.
    g_reaction = [](HWND, uint32_t message, WPARAM, LPARAM) {
        if (message == WM_DESTROY) win_PostQuitMessage(0);
        return false;
    };
    static HWND window = nullptr;
    window = main;
    headless_SetIdleHandler([](void*) { headless_Close(window); }, nullptr);
    EXPECT_EQ(win_RunMessageLoop(), 0);
    EXPECT_EQ(win_IsWindow(main), 0);
    ASSERT_FALSE(Received(WM_CLOSE).empty());
    EXPECT_EQ(Received(WM_CLOSE)[0].window, main);
}

TEST_F(Headless, DestroyingFromInsideNotificationsIsSafe)
{
    // A click whose handler destroys the button (a page switch from its own button).
    static HWND button = nullptr;
    button = Child("BUTTON", 0x50000000, 0, 9, "Go");
    g_reaction = [](HWND, uint32_t message, WPARAM, LPARAM) {
        if (message == WM_COMMAND) win_DestroyWindow(button);
        return false;
    };
    EXPECT_EQ(headless_Click(button), 0);
    EXPECT_EQ(win_IsWindow(button), 0);

    // A child whose destruction destroys its parent.
    ASSERT_EQ(win_RegisterClass(
                  "SUICIDE",
                  [](HWND w, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
                      if (m == WM_DESTROY) win_DestroyWindow(win_GetParent(w));
                      return win_DefWindowProc(w, m, wp, lp);
                  },
                  nullptr, 0),
              0);
    HWND inner = win_CreateWindow(0, "SUICIDE", "", WS_CHILD, 0, 0, 1, 1, main, 1, nullptr, nullptr);
    ASSERT_NE(inner, nullptr);
    g_reaction = nullptr;
    EXPECT_EQ(win_DestroyWindow(inner), 0);
    EXPECT_EQ(win_IsWindow(inner), 0);
    EXPECT_EQ(win_IsWindow(main), 0);
    EXPECT_EQ(headless_LiveWindowCount(), 0);
}

TEST_F(Headless, MessageBoxesAnswerFromTheScriptAndAreRecorded)
{
    headless_PushMessageBoxAnswer(IDNO);
    EXPECT_EQ(win_MessageBox(main, "Save \"a.ffb\" before closing?", "Caption", MB_YESNO), IDNO);
    EXPECT_EQ(win_MessageBox(nullptr, "Invalid flag 'z'\n", "Caption", MB_OK | MB_ICONHAND), IDOK);
    EXPECT_EQ(win_MessageBox(main, "Again?", nullptr, MB_YESNO), IDYES); // unscripted: first button
    ASSERT_EQ(headless_MessageBoxCount(), 3);
    HEADLESS_MESSAGE_BOX box;
    ASSERT_EQ(headless_MessageBoxAt(0, &box), 0);
    EXPECT_EQ(box.owner, main);
    EXPECT_STREQ(box.text, "Save \"a.ffb\" before closing?");
    EXPECT_STREQ(box.caption, "Caption");
    EXPECT_EQ(box.flags, MB_YESNO);
    EXPECT_EQ(box.answer, IDNO);
    ASSERT_EQ(headless_MessageBoxAt(1, &box), 0);
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.flags, MB_OK | MB_ICONHAND);
    ASSERT_EQ(headless_MessageBoxAt(2, &box), 0);
    EXPECT_STREQ(box.caption, "");
    EXPECT_EQ(headless_MessageBoxAt(3, &box), -1);
    EXPECT_EQ(headless_MessageBoxAt(0, nullptr), -1);
}

TEST_F(Headless, OpenDialogAnswersFromTheScriptAndIsRecorded)
{
    static const char filter[] = "Force Feedback Settings Files (*.FFB)\0*.FFB\0All Files (*.*)\0*.*\0";
    char buffer[512];
    headless_PushOpenFileAnswer("/home/u/flight.ffb");
    EXPECT_EQ(win_GetOpenFileName(main, "Please select settings file to open", filter, "/home/u", buffer, 511), 1);
    EXPECT_STREQ(buffer, "/home/u/flight.ffb");

    headless_PushOpenFileAnswer(nullptr); // cancelled
    EXPECT_EQ(win_GetOpenFileName(main, "t", filter, nullptr, buffer, 511), 0);
    EXPECT_EQ(buffer[0], '\0');

    char tiny[8];
    headless_PushOpenFileAnswer("/a/very/long/path.ffb"); // does not fit
    EXPECT_EQ(win_GetOpenFileName(main, "t", filter, nullptr, tiny, sizeof tiny), 0);
    EXPECT_EQ(std::string(tiny, sizeof tiny), std::string(sizeof tiny, '\0'));

    EXPECT_EQ(win_GetOpenFileName(main, "t", filter, nullptr, buffer, 511), 0); // unscripted: cancel
    EXPECT_EQ(win_GetOpenFileName(main, nullptr, filter, nullptr, buffer, 511), 0);
    EXPECT_EQ(win_GetOpenFileName(main, "t", nullptr, nullptr, buffer, 511), 0);
    EXPECT_EQ(win_GetOpenFileName(main, "t", filter, nullptr, nullptr, 511), 0);

    ASSERT_EQ(headless_OpenDialogCount(), 4);
    HEADLESS_OPEN_DIALOG asked;
    ASSERT_EQ(headless_OpenDialogAt(0, &asked), 0);
    EXPECT_STREQ(asked.title, "Please select settings file to open");
    EXPECT_EQ(std::string(asked.filter, static_cast<size_t>(asked.filterLength)), std::string(filter, sizeof filter));
    EXPECT_STREQ(asked.initialDir, "/home/u");
    EXPECT_EQ(asked.bufferSize, 511u);
    EXPECT_EQ(asked.result, 1);
}

TEST_F(Headless, FontsAndWindowTexts)
{
    HFONT font = win_CreateFont(16, 12, 400, FIXED_PITCH | FF_MODERN, "courier");
    ASSERT_NE(font, nullptr);
    int32_t height = 0, width = 0, weight = 0;
    char face[8];
    ASSERT_EQ(win_GetFontInfo(font, &height, &width, &weight, face, sizeof face), 0);
    EXPECT_EQ(height, 16);
    EXPECT_EQ(width, 12);
    EXPECT_EQ(weight, 400);
    EXPECT_STREQ(face, "courier");

    HWND label = Child("STATIC", 0x50000000, WS_EX_STATICEDGE, -1, "Force");
    win_SendMessage(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
    EXPECT_EQ(win_SendMessage(label, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
    // Deleting a font in use leaves the window on the default font.
    EXPECT_EQ(win_DeleteFont(font), 0);
    EXPECT_EQ(headless_Font(label), nullptr);
    EXPECT_EQ(win_DeleteFont(font), -1);
    EXPECT_EQ(win_DeleteFont(win_GetStockFont()), -1);
    win_SendMessage(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1); // dead: ignored
    EXPECT_EQ(headless_Font(label), nullptr);

    EXPECT_STREQ(headless_Text(label), "Force");
    EXPECT_EQ(win_SetWindowText(label, "Resistence"), 0);
    EXPECT_EQ(win_SetWindowText(label, nullptr), -1);
    char text[16];
    EXPECT_EQ(win_GetWindowText(label, text, sizeof text), 10);
    EXPECT_STREQ(text, "Resistence");
    EXPECT_EQ(headless_FindChildByText(main, "Resistence"), label);
    EXPECT_EQ(win_GetClassName(label, text, 4), 3);
    EXPECT_STREQ(text, "STA");
}

TEST_F(Headless, RectanglesAndPlacement)
{
    RECT desktop;
    ASSERT_EQ(win_GetDesktopRect(&desktop), 0);
    EXPECT_EQ(desktop.right, 1600);
    EXPECT_EQ(desktop.bottom, 1200);
    headless_SetDesktopSize(1024, 768);
    ASSERT_EQ(win_GetDesktopRect(&desktop), 0);
    EXPECT_EQ(desktop.right, 1024);

    // A child's window rectangle is in screen coordinates.
    win_MoveWindow(main, 200, 150, 800, 600, 1);
    HWND inner = win_CreateWindow(0, "TESTCLASS", "", WS_CHILD, 10, 20, 300, 200, main, 1, nullptr, nullptr);
    HWND label = win_CreateWindow(0, "STATIC", "", WS_CHILD, 11, 11, 98, 18, inner, 2, nullptr, nullptr);
    RECT rect;
    ASSERT_EQ(win_GetWindowRect(label, &rect), 0);
    EXPECT_EQ(rect.left, 221);
    EXPECT_EQ(rect.top, 181);
    EXPECT_EQ(rect.right, 319);
    EXPECT_EQ(rect.bottom, 199);

    // Only a change of size sends WM_SIZE.
    g_received.clear();
    win_MoveWindow(inner, 30, 40, 300, 200, 1);
    EXPECT_TRUE(Received(WM_SIZE).empty());
    win_MoveWindow(inner, 30, 40, 320, 210, 1);
    ASSERT_EQ(Received(WM_SIZE).size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(Received(WM_SIZE)[0].lParam), win_MakeLong(320, 210));
    g_received.clear();
    EXPECT_EQ(headless_Resize(main, 640, 480), 0);
    ASSERT_EQ(Received(WM_SIZE).size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(Received(WM_SIZE)[0].lParam), win_MakeLong(640, 480));

    EXPECT_EQ(win_GetClientRect(nullptr, &rect), -1);
    EXPECT_EQ(rect.right, 0);
    EXPECT_EQ(win_GetWindowRect(main, nullptr), -1);
    EXPECT_EQ(win_MoveWindow(nullptr, 0, 0, 1, 1, 1), -1);
    EXPECT_EQ(win_ShowWindow(main, 42), -1);
    EXPECT_EQ(win_ShowWindow(label, SW_HIDE), 0);
    EXPECT_EQ(win_IsWindowVisible(label), 0);
}

TEST_F(Headless, StaleHandlesStayDeadWhileNewWindowsComeAndGo)
{
    HWND old = Child("STATIC", WS_CHILD, 0, 1);
    win_DestroyWindow(old);
    for (int i = 0; i < 20; ++i) {
        HWND fresh = Child("STATIC", WS_CHILD, 0, 2);
        ASSERT_NE(fresh, old);
        win_DestroyWindow(fresh);
    }
    EXPECT_EQ(win_IsWindow(old), 0);
    EXPECT_EQ(win_SetWindowLong(old, GWL_ID, 5), 0);
    EXPECT_EQ(win_EnableWindow(old, 1), -1);
}

TEST_F(Headless, ShutdownTakesEverythingDown)
{
    HWND label = Child("STATIC", WS_CHILD, 0, 3);
    HFONT font = win_CreateFont(12, 8, 400, 0, "courier");
    ASSERT_EQ(win_SetTimer(main, 1, 100), 0);
    win_PostQuitMessage(5);
    win_Shutdown();
    ASSERT_EQ(Received(WM_DESTROY).size(), 1u);
    EXPECT_EQ(Received(WM_DESTROY)[0].window, main);
    EXPECT_EQ(win_IsWindow(label), 0);
    EXPECT_EQ(win_GetFontInfo(font, nullptr, nullptr, nullptr, nullptr, 0), -1);
    EXPECT_EQ(headless_AdvanceTimers(1000), 0);
    EXPECT_EQ(MakeTopLevel(10, 10), nullptr); // the class is forgotten
    EXPECT_EQ(win_RunMessageLoop(), -1);      // and the quit message
    win_Shutdown();                           // again: nothing left to do
    EXPECT_EQ(headless_LiveWindowCount(), 0);
}

TEST_F(Headless, BackendCanOnlyBeSwitchedWithoutWindows)
{
    EXPECT_EQ(win_UseBackend(win_HeadlessBackend()), -1); // the main window exists
    EXPECT_EQ(win_UseBackend(nullptr), -1);
    WIN_BACKEND partial = *win_HeadlessBackend();
    partial.beep = nullptr;
    win_Shutdown();
    EXPECT_EQ(win_UseBackend(&partial), -1);
    EXPECT_EQ(win_UseBackend(win_HeadlessBackend()), 0);
    EXPECT_STREQ(win_CurrentBackend()->name, "headless");
    win_Beep(MB_ICONHAND);
    EXPECT_EQ(headless_BeepCount(), 1);
    EXPECT_EQ(headless_LastBeep(), MB_ICONHAND);
}

} // namespace
