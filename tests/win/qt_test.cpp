// The window layer on the Qt backend, offscreen: real widgets driven with
// QTest, their notifications reaching the window procedure.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QAbstractItemView>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QHelpEvent>

#include <algorithm>
#include <vector>
#include <utility>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/win/win.h"
#include "platform/win/win_qt.h"
#include "platform/win/win_qtstart.h"
#include "win/win_test_support.h"

namespace {

class QtBackend : public ::testing::Test {
protected:
    void SetUp() override
    {
        // win_Shutdown runs first so that a backend or windows left by an earlier test do not
        // carry into this one. win_UseBackend must return 0 before any window is made.
        win_Shutdown();
        ASSERT_EQ(win_UseBackend(win_QtBackend()), 0);
        RegisterTestClass();
        // main is the parent of every control made through Child. Tests read its client area as
        // 800 x 600 unless they resize it.
        main = MakeTopLevel(800, 600);
        ASSERT_NE(main, nullptr);
        win_ShowWindow(main, SW_SHOW);
        ASSERT_NE(win_QtWidget(main), nullptr);
        // Exposure is awaited because later steps need the widget really shown by the platform:
        // activation, grabs and tool tip placement.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(win_QtWidget(main)));
        // Creating and showing main may have recorded messages. Clearing them here makes counts
        // such as exactly one WM_COMMAND cover only the test's own actions.
        g_received.clear();
    }
    void TearDown() override
    {
        // The reaction is dropped before shutdown, so messages sent while windows are torn down do
        // not reach a lambda that works on the finished test's static state.
        g_reaction = nullptr;
        win_Shutdown();
        // Widgets removed with deleteLater are freed only when DeferredDelete events are
        // delivered. Sending those events and then processing the rest leaves no widget or pending
        // event for the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // Child creates a control under main and then sets its ID through GWL_ID. The ID is what
    // WM_COMMAND carries in the low word of wParam: ID 1 with BN_CLICKED gives win_MakeLong(1,
    // BN_CLICKED). On failure it returns null without setting an ID, so callers assert on the
    // result.
    HWND Child(const char* className, uint32_t style, uint32_t exStyle, intptr_t id, int32_t x, int32_t y,
               int32_t width, int32_t height, const char* text = "")
    {
        HWND child =
            win_CreateWindow(exStyle, className, text, style, x, y, width, height, main, 0, win_GetInstance(), nullptr);
        if (child != nullptr) win_SetWindowLong(child, GWL_ID, id);
        return child;
    }

    HWND main = nullptr;
};

// Runs action on the next modal dialog once it is up (polling, as exec()
// shows it only after the call). action returns false while the dialog is
// not the one it waits for. After about 5 s the dialog is closed, so a test
// fails instead of hanging.
template <typename Action> void OnModal(Action action, int attempts = 500)
{
    // Checks run 10 ms apart, so the default 500 retries give the roughly 5 s of the comment
    // above. The timer fires inside the nested event loop that the modal call spins, which is why
    // the dialog can be found at all.
    QTimer::singleShot(10, [action, attempts]() {
        QWidget* modal = QApplication::activeModalWidget();
        // Returning here schedules no further timer, so an action that succeeds runs exactly once.
        if (modal != nullptr && action(modal)) return;
        if (attempts > 0) {
            // Each retry queues a fresh single-shot timer with one attempt fewer. The polling
            // therefore ends after at most attempts + 1 checks.
            OnModal(action, attempts - 1);
        } else if (modal != nullptr) {
            // When the attempts run out, closing the modal widget makes the blocking call return,
            // so the test's expectations fail rather than wait. If no modal is up at that moment,
            // nothing is closed.
            modal->close();
        }
    });
}

// A listening socket in the abstract namespace where display :number's X
// server would be; -1 when it cannot be made (another test run may hold it).
int ListenAsDisplay(int number)
{
    // SOCK_CLOEXEC keeps the descriptor out of any process the test might start.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // The address is zeroed, so sun_path[0] stays '\0'. On Linux that leading null byte puts the
    // name in the abstract namespace instead of on the filesystem.
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    char path[64];
    // For example, number 4712 gives "/tmp/.X11-unix/X4712", whose length is 20. The 64-byte
    // buffer holds this form for any int.
    const int length = std::snprintf(path, sizeof path, "/tmp/.X11-unix/X%d", number);
    // The name is copied after the leading null byte and is not terminated, because abstract names
    // are counted by their length.
    std::memcpy(address.sun_path + 1, path, static_cast<size_t>(length));
    // The length counts the family field, the leading null byte and the name: for a 20-character
    // name it is offsetof(sun_path) + 21. Passing the whole structure instead would make trailing
    // zeros part of the name and bind a different address.
    const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    // bind fails when another socket already holds the same abstract name; this is how a display
    // used by another run is passed over. listen makes the name accept connections, as a running X
    // server's would.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0 || listen(fd, 1) != 0) {
        // On either failure the descriptor is closed, so no half-made socket is left open.
        close(fd);
        return -1;
    }
    return fd;
}

// This test runs outside the QtBackend fixture, so no backend or window is set up for it. It sets
// QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY for each case and compares
// win_QtEnvironmentHasDisplay with the expected answer.
TEST(QtEnvironment, DisplayCheckNeverNeedsQt)
{
    // A display number with a listening server and the one above it with
    // none, both free of other test runs on this machine.
    int number = 4712;
    // Only even numbers from 4712 up are tried. For each one, number + 1 is bound and released to
    // show it is free, and then number itself gets the listening server.
    int server = -1;
    for (; number < 4900 && server < 0; number += 2) {
        const int above = ListenAsDisplay(number + 1);
        // If the odd neighbour is taken, the whole pair is skipped, because the silent case needs
        // a display known to have no listener.
        if (above < 0) continue;
        // Closing releases the abstract name, so nothing listens on the silent display while the
        // cases run.
        close(above);
        server = ListenAsDisplay(number);
    }
    // The loop's increment runs once more after a server is made: success at 4712 leaves number at
    // 4714. This line undoes that step. If no server was made, the ASSERT below ends the test.
    number -= 2;
    ASSERT_GE(server, 0);
    const std::string listening = ":" + std::to_string(number);
    // The same display in the "unix:N.0" form, with a screen number, checks that this form also
    // counts as local.
    const std::string listeningUnix = "unix:" + std::to_string(number) + ".0";
    const std::string silent = ":" + std::to_string(number + 1);
    const char* names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    // Each variable's value and whether it was set are both kept, so the end can restore an unset
    // variable as unset rather than as empty.
    std::string saved[3];
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* value = std::getenv(names[i]);
        had[i] = value != nullptr;
        saved[i] = value != nullptr ? value : "";
    }
    struct Case {
        const char* platform;
        const char* display;
        const char* wayland;
        int32_t expected;
    };
    // The cases, in order: offscreen counts as a display; nothing set does not; empty strings act
    // as unset; a set WAYLAND_DISPLAY counts; xcb with no DISPLAY does not; a DISPLAY with no
    // listener does not; one with a listener does, in both forms; an unresolvable remote host does
    // not; wayland alone does not.
    const Case cases[] = {
        {"offscreen", nullptr, nullptr, 1},
        {nullptr, nullptr, nullptr, 0},
        {"", "", "", 0},
        {nullptr, nullptr, "wayland-0", 1},
        {"xcb", nullptr, nullptr, 0},
        {"xcb", silent.c_str(), nullptr, 0}, // no such local X socket
        {nullptr, silent.c_str(), nullptr, 0},
        {nullptr, listening.c_str(), nullptr, 1}, // a server listens
        {"xcb", listeningUnix.c_str(), nullptr, 1},
        {nullptr, "remotehost.invalid:0", nullptr, 0}, // remote, tried first: no such host
        {"wayland", nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        const char* values[] = {c.platform, c.display, c.wayland};
        for (int i = 0; i < 3; ++i) {
            // A null field unsets the variable, so nothing from the previous case or the outer
            // environment leaks in. setenv's final 1 overwrites an existing value.
            if (values[i] != nullptr)
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
        // The streamed values identify the failing case, with "-" standing for an unset variable.
        EXPECT_EQ(win_QtEnvironmentHasDisplay(), c.expected)
            << (c.platform ? c.platform : "-") << " " << (c.display ? c.display : "-") << " "
            << (c.wayland ? c.wayland : "-");
    }
    // The loop above uses only EXPECT, so once the environment has been changed this restore is
    // always reached.
    for (int i = 0; i < 3; ++i) {
        if (had[i])
            setenv(names[i], saved[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
    close(server);
}

TEST_F(QtBackend, ButtonsCheckBoxesAndEditsReachTheProcedure)
{
    // The low bits of the raw style choose the button kind. 0x50000003 gives a check box, as the
    // QCheckBox cast below requires. The edit is given ID 328.
    HWND button = Child("BUTTON", 0x50000000, 0, 1, 10, 10, 120, 30, "About");
    HWND check = Child("BUTTON", 0x50000003, WS_EX_STATICEDGE, 302, 10, 50, 30, 30);
    HWND edit = Child("EDIT", 0x50000000, WS_EX_CLIENTEDGE, 328, 10, 90, 120, 30);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(check, nullptr);
    ASSERT_NE(edit, nullptr);

    QPushButton* push = qobject_cast<QPushButton*>(win_QtWidget(button));
    ASSERT_NE(push, nullptr);
    EXPECT_EQ(push->text(), QStringLiteral("About"));
    EXPECT_EQ(push->geometry(), QRect(10, 10, 120, 30));
    // A real press and release through QTest. The procedure must get exactly one WM_COMMAND, whose
    // wParam packs ID 1 with BN_CLICKED and whose lParam is the button's handle.
    QTest::mouseClick(push, Qt::LeftButton);
    std::vector<ReceivedMessage> commands = Received(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, static_cast<WPARAM>(win_MakeLong(1, BN_CLICKED)));
    EXPECT_EQ(commands[0].lParam, reinterpret_cast<LPARAM>(button));

    QCheckBox* box = qobject_cast<QCheckBox*>(win_QtWidget(check));
    ASSERT_NE(box, nullptr);
    // Setting the state with BM_SETCHECK changes the widget but adds no WM_COMMAND. The total of 2
    // below counts only the push button's click and the box's click.
    win_SendMessage(check, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_TRUE(box->isChecked());
    // click() toggles the auto check box from checked to unchecked, and BM_GETCHECK reads that
    // state back.
    box->click();
    EXPECT_EQ(win_SendMessage(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    commands = Received(WM_COMMAND);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].wParam, static_cast<WPARAM>(win_MakeLong(302, BN_CLICKED)));

    QLineEdit* line = qobject_cast<QLineEdit*>(win_QtWidget(edit));
    ASSERT_NE(line, nullptr);
    win_SendMessage(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("500"));
    EXPECT_EQ(line->text(), QStringLiteral("500"));
    // The expected count of 3 shows that neither WM_SETTEXT nor clearing the line from code adds
    // an EN_CHANGE. Only the typed keys do.
    g_received.clear();
    line->clear();
    QTest::keyClicks(line, "750");
    commands = Received(WM_COMMAND);
    ASSERT_EQ(commands.size(), 3u); // one EN_CHANGE per key
    EXPECT_EQ(commands[2].wParam, static_cast<WPARAM>(win_MakeLong(328, EN_CHANGE)));
    char text[16];
    // The 16-byte buffer holds "750" and its terminator.
    win_GetWindowText(edit, text, sizeof text);
    EXPECT_STREQ(text, "750");

    // A disabled button ignores the mouse.
    win_EnableWindow(button, 0);
    // win_EnableWindow with 0 maps to the widget's enabled state. A disabled QPushButton emits no
    // clicked signal, so no WM_COMMAND follows.
    EXPECT_FALSE(push->isEnabled());
    g_received.clear();
    QTest::mouseClick(push, Qt::LeftButton);
    EXPECT_TRUE(Received(WM_COMMAND).empty());
}

TEST_F(QtBackend, TabListAndSliderFollowTheLayer)
{
    // A SysTabControl32 is backed by a widget that contains a QTabBar, which findChild locates
    // below.
    HWND tab = Child("SysTabControl32", WS_CHILD | WS_VISIBLE, 0, 0, 0, 4, 800, 518);
    ASSERT_NE(tab, nullptr);
    const char* names[] = {" File/Joysticks ", " Info ", " Force Feedback ", " Forces ", " Effects ", " Misc "};
    for (int i = 0; i < 6; ++i) {
        // Only the mask and the text matter here. TCM_INSERTITEM's wParam is the index, so the
        // tabs end up in order 0 to 5.
        TCITEM item = {TCIF_TEXT | TCIF_PARAM, 0, 0, names[i], 0, 0, 0};
        win_SendMessage(tab, TCM_INSERTITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    QTabBar* bar = win_QtWidget(tab)->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->count(), 6);
    EXPECT_EQ(bar->tabText(4), QStringLiteral(" Effects "));
    // Selecting from code moves the bar but sends no TCN_SELCHANGE, as the empty WM_NOTIFY list
    // shows. Only a user's change notifies.
    win_SendMessage(tab, TCM_SETCURSEL, 5, 0);
    EXPECT_EQ(bar->currentIndex(), 5);
    EXPECT_TRUE(Received(WM_NOTIFY).empty());
    // A click at the centre of tab 2's rectangle is a user change. It must produce one WM_NOTIFY
    // from the tab control's handle, with TCN_SELCHANGE and selection 2.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(2).center());
    std::vector<ReceivedMessage> notes = Received(WM_NOTIFY);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].notify.hwndFrom, tab);
    EXPECT_EQ(notes[0].notify.code, TCN_SELCHANGE);
    EXPECT_EQ(notes[0].tabSelection, 2);

    HWND list = Child("LISTBOX", 0x50200101, WS_EX_CLIENTEDGE, 105, 10, 40, 300, 200);
    win_SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("0 : Stick"));
    win_SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("1 : Pad"));
    // LB_SETCURSEL from code selects row 0 without an LBN_SELCHANGE. Only the click on row 1 below
    // produces one.
    win_SendMessage(list, LB_SETCURSEL, 0, 0);
    QListWidget* items = qobject_cast<QListWidget*>(win_QtWidget(list));
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->count(), 2);
    EXPECT_EQ(items->currentRow(), 0);
    EXPECT_TRUE(Received(WM_COMMAND).empty());
    // The click goes to the viewport rather than the QListWidget, because items are hit-tested
    // there. visualItemRect gives item 1's rectangle in viewport coordinates.
    QTest::mouseClick(items->viewport(), Qt::LeftButton, Qt::NoModifier,
                      items->visualItemRect(items->item(1)).center());
    std::vector<ReceivedMessage> commands = Received(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, static_cast<WPARAM>(win_MakeLong(105, LBN_SELCHANGE)));
    EXPECT_EQ(win_SendMessage(list, LB_GETCURSEL, 0, 0), 1);

    HWND slider = Child("msctls_trackbar32", 0x50000001, WS_EX_CLIENTEDGE, 304, 10, 260, 300, 40);
    // The range is packed with the minimum in the low word and the maximum in the high word. The
    // widget must read the low word as signed to get -100 back.
    win_SendMessage(slider, TBM_SETRANGE, 1, static_cast<LPARAM>(win_MakeLong(-100, 100)));
    // A tick every 25 over -100..100, so the widget's tick position must be something other than
    // NoTicks.
    win_SendMessage(slider, TBM_SETTICFREQ, 25, 0);
    win_SendMessage(slider, TBM_SETPOS, 1, -40);
    QSlider* qslider = qobject_cast<QSlider*>(win_QtWidget(slider));
    ASSERT_NE(qslider, nullptr);
    EXPECT_EQ(qslider->minimum(), -100);
    EXPECT_EQ(qslider->maximum(), 100);
    EXPECT_EQ(qslider->tickInterval(), 25);
    EXPECT_EQ(qslider->orientation(), Qt::Horizontal);
    EXPECT_NE(qslider->tickPosition(), QSlider::NoTicks);
    EXPECT_EQ(qslider->value(), -40);
    EXPECT_EQ(win_SendMessage(slider, TBM_GETPOS, 0, 0), -40);
    // The user's key press moves it; the program only samples it.
    g_received.clear();
    // Key_Right moves a QSlider by its single step: -40 becomes -39, so the step is 1. The
    // trackbar sends nothing to the procedure for this move.
    QTest::keyClick(qslider, Qt::Key_Right);
    EXPECT_EQ(win_SendMessage(slider, TBM_GETPOS, 0, 0), -39);
    EXPECT_TRUE(g_received.empty());

    // The same class with 0x50000003 instead of 0x50000001 must give a vertical QSlider.
    HWND vertical = Child("msctls_trackbar32", 0x50000003, WS_EX_CLIENTEDGE, 305, 400, 40, 40, 200);
    EXPECT_EQ(qobject_cast<QSlider*>(win_QtWidget(vertical))->orientation(), Qt::Vertical);
}

TEST_F(QtBackend, LabelsAndStatusPanesShowPlainText)
{
    // The text looks like markup. A QLabel's default format, Qt::AutoText, would render it bold,
    // so the label has to be set to PlainText for the tags to show as written.
    HWND centred = Child("STATIC", 0x50000001, WS_EX_STATICEDGE, -1, 10, 10, 200, 24, "<b>Force</b>");
    QLabel* label = qobject_cast<QLabel*>(win_QtWidget(centred));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("<b>Force</b>"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
    // WS_EX_STATICEDGE shows as a sunken frame.
    EXPECT_EQ(label->frameShadow(), QFrame::Sunken);
    win_SendMessage(centred, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Resistence"));
    EXPECT_EQ(label->text(), QStringLiteral("Resistence"));

    HWND status = win_CreateStatusWindow(0x50800000, "", main, 0);
    ASSERT_NE(status, nullptr);
    // These are the right edges of the panes: 0..509, 510..529, 530..549 and 550..599 on the
    // 800-wide window. Only panes 0 and 3 get text.
    const int32_t edges[4] = {510, 530, 550, 600};
    win_SendMessage(status, SB_SETPARTS, 4, reinterpret_cast<LPARAM>(edges));
    win_SendMessage(status, SB_SETTEXT, 0, reinterpret_cast<LPARAM>("No Joystick Selected."));
    win_SendMessage(status, SB_SETTEXT, 3, reinterpret_cast<LPARAM>("0"));
    QWidget* bar = win_QtWidget(status);
    ASSERT_NE(bar, nullptr);
    // The bar sits on the last row of the 600-high client (bottom() is 599) and spans the full 800
    // width, even though the last edge given is 600.
    EXPECT_EQ(bar->geometry().bottom(), 599);
    EXPECT_EQ(bar->width(), 800);
    QStringList shown;
    // Only labels visible within the bar are counted, so hidden children cannot change the
    // expected count of 4.
    for (QLabel* pane : bar->findChildren<QLabel*>()) {
        if (pane->isVisibleTo(bar)) shown << pane->text();
    }
    EXPECT_TRUE(shown.contains(QStringLiteral("No Joystick Selected.")));
    EXPECT_TRUE(shown.contains(QStringLiteral("0")));
    EXPECT_EQ(shown.size(), 4);
}

TEST_F(QtBackend, CloseBoxAndResizeReachTheProcedure)
{
    QWidget* window = win_QtWidget(main);
    // Resizing the widget directly, as a user would, must reach the procedure as WM_SIZE with the
    // width in the low word: 1000 x 700 gives win_MakeLong(1000, 700). processEvents delivers the
    // resize first.
    window->resize(1000, 700);
    QCoreApplication::processEvents();
    std::vector<ReceivedMessage> sizes = Received(WM_SIZE);
    ASSERT_FALSE(sizes.empty());
    // The last WM_SIZE is used, since showing and resizing can each produce one.
    EXPECT_EQ(static_cast<uint32_t>(sizes.back().lParam), win_MakeLong(1000, 700));
    RECT client;
    win_GetClientRect(main, &client);
    EXPECT_EQ(client.right, 1000);
    EXPECT_EQ(client.bottom, 700);

    // The procedure keeps the window on the first close, lets it go on the second.
    static int closes = 0;
    // The counter is static so that the capture-less lambda can use it. It is reset because
    // statics outlive the test.
    closes = 0;
    // The reaction returns true only for the first WM_CLOSE. The test then expects the window to
    // survive the first close and be gone after the second, so a true return is how the procedure
    // keeps the window.
    g_reaction = [](HWND, uint32_t message, WPARAM, LPARAM) { return message == WM_CLOSE && ++closes == 1; };
    window->close();
    EXPECT_EQ(win_IsWindow(main), 1);
    window->close();
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(win_IsWindow(main), 0);
}

TEST_F(QtBackend, TimerDrivesTheLoopUntilQuit)
{
    // Static for the same reason as in the close test: the capture-less reaction counts into it.
    static int ticks = 0;
    ticks = 0;
    g_reaction = [](HWND, uint32_t message, WPARAM, LPARAM) {
        // The third WM_TIMER posts a quit with code 7. Returning false leaves every message to the
        // default handling.
        if (message == WM_TIMER && ++ticks == 3) win_PostQuitMessage(7);
        return false;
    };
    // Timer ID 1 fires every 10 ms. For SetTimer, KillTimer, the watch calls and UnwatchFd, 0
    // means success.
    ASSERT_EQ(win_SetTimer(main, 1, 10), 0);
    // The message loop blocks until the quit message and returns its code. 7 here proves that the
    // timer alone kept the loop going. The expected count of exactly 3 requires that no fourth
    // tick is handled after the quit is posted.
    EXPECT_EQ(win_RunMessageLoop(), 7);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(win_KillTimer(main, 1), 0);
}

TEST_F(QtBackend, WatchedFdWakesTheLoopWithoutATimer)
{
    int fds[2];
    // fds[0] is the read end, which is watched; fds[1] is the write end.
    ASSERT_EQ(pipe(fds), 0);
    // Watching fds[0] with WM_USER + 7 asks the loop to send that message when the descriptor is
    // readable. The reaction reads the descriptor from wParam.
    ASSERT_EQ(win_WatchFd(main, fds[0], WM_USER + 7), 0);
    // The byte is written before the loop starts, so the descriptor is readable at once and the
    // loop must wake from it with no timer set.
    ASSERT_EQ(write(fds[1], "q", 1), 1);
    g_reaction = [](HWND, uint32_t message, WPARAM wParam, LPARAM) {
        if (message != WM_USER + 7) return false;
        char c;
        // Reading the 'q' back confirms that wParam carries the watched descriptor, and it also
        // empties the pipe.
        if (read(static_cast<int>(wParam), &c, 1) == 1 && c == 'q') win_PostQuitMessage(5);
        return true;
    };
    EXPECT_EQ(win_RunMessageLoop(), 5);
    // The descriptor is unwatched before both ends are closed.
    EXPECT_EQ(win_UnwatchFd(main, fds[0]), 0);
    close(fds[0]);
    close(fds[1]);
}

TEST_F(QtBackend, CourierResolvesToLiberationMonoStretchedToItsWidth)
{
    // The mapping is checked only where Liberation Mono is installed; elsewhere the test is
    // skipped rather than failed.
    if (!QFontDatabase::families().contains(QStringLiteral("Liberation Mono"))) {
        GTEST_SKIP() << "fonts-liberation is not installed";
    }
    // Courier is asked for at 16 pixels high and 12 wide, and again at 12 high and 8 wide.
    HFONT mainFont = win_CreateFont(16, 12, 400, FIXED_PITCH | FF_MODERN, "courier");
    HFONT smallFont = win_CreateFont(12, 8, 400, FIXED_PITCH | FF_MODERN, "courier");
    ASSERT_NE(mainFont, nullptr);
    ASSERT_NE(smallFont, nullptr);
    char family[64];
    ASSERT_GT(win_QtFontFamily(mainFont, family, sizeof family), 0);
    EXPECT_STREQ(family, "Liberation Mono");
    // The stretch is a percentage of the face's natural width. Liberation Mono advances about 0.6
    // of its height: 9.6 px at 16, and 12 / 9.6 gives 125. At 12 the advance is 7.2 px, and 8 /
    // 7.2 gives about 111.
    EXPECT_EQ(win_QtFontStretch(mainFont), 125);
    EXPECT_EQ(win_QtFontStretch(smallFont), 111);

    HWND label = Child("STATIC", 0x50000000, WS_EX_STATICEDGE, 200, 10, 10, 300, 24, "X Axis");
    win_SendMessage(label, WM_SETFONT, reinterpret_cast<WPARAM>(mainFont), 1);
    const QFontInfo shown(win_QtWidget(label)->font());
    EXPECT_EQ(shown.family(), QStringLiteral("Liberation Mono"));
    EXPECT_EQ(shown.pixelSize(), 16);
    // Deleting the font returns 0, and the label then shows the application font instead of
    // keeping the deleted one.
    EXPECT_EQ(win_DeleteFont(mainFont), 0);
    EXPECT_EQ(win_QtWidget(label)->font(), QApplication::font());
}

TEST_F(QtBackend, MessageBoxMapsIconsAndButtons)
{
    // The modal lambda runs later from a timer and captures nothing, so these statics carry what
    // it saw back to the test.
    static QMessageBox::Icon icon = QMessageBox::NoIcon;
    static QString text;
    OnModal([](QWidget* modal) {
        QMessageBox* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) return false;
        icon = box->icon();
        text = box->text();
        // Clicking No ends the modal call, which returns IDNO.
        box->button(QMessageBox::No)->click();
        return true;
    });
    // MB_ICONHAND must map to QMessageBox::Critical. The text passes through with its quotes
    // intact.
    EXPECT_EQ(win_MessageBox(main, "Save \"a.ffb\" before closing?", "Stickwise", MB_YESNO | MB_ICONHAND), IDNO);
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(text, QStringLiteral("Save \"a.ffb\" before closing?"));

    OnModal([](QWidget* modal) {
        QMessageBox* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) return false;
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
        return true;
    });
    // A null owner is accepted, and MB_ICONINFORMATION maps to Information.
    EXPECT_EQ(win_MessageBox(nullptr, "usage", "Stickwise", MB_OK | MB_ICONINFORMATION), IDOK);
    EXPECT_EQ(icon, QMessageBox::Information);
}

TEST_F(QtBackend, OpenDialogFiltersSettingsFilesWithoutRegardToCase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Three empty files, each created by opening it for writing. Two match *.FFB in different
    // cases; c.txt matches nothing but the all-files filter.
    for (const char* name : {"a.ffb", "B.FFB", "c.txt"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    static QStringList filters;
    static QStringList listed;
    static QString chosen;
    // chosen is static because the modal lambda reads it. The lists are cleared so each run starts
    // empty.
    chosen = dir.filePath(QStringLiteral("a.ffb"));
    filters.clear();
    listed.clear();
    OnModal([](QWidget* modal) {
        QFileDialog* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) return false;
        filters = dialog->nameFilters();
        // The dialog's QFileSystemModel fills a folder asynchronously. Rows are awaited for up to
        // 5 s, processing events in 50 ms slices, until the two matching files appear.
        QFileSystemModel* model = dialog->findChild<QFileSystemModel*>();
        if (model != nullptr) {
            const QModelIndex folder = model->index(dialog->directory().absolutePath());
            QDeadlineTimer deadline(5000);
            while (model->rowCount(folder) < 2 && !deadline.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            }
            for (int row = 0; row < model->rowCount(folder); ++row) {
                // Column 0 of the model holds each entry's file name.
                listed << model->index(row, 0, folder).data().toString();
            }
        }
        // Type the name, as a user would: selectFile() leaves a focused
        // name field alone.
        QLineEdit* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name != nullptr)
            name->setText(QFileInfo(chosen).fileName());
        else
            dialog->selectFile(chosen);
        static_cast<QDialog*>(dialog)->accept();
        if (dialog->isVisible()) dialog->reject(); // fail rather than hang
        return true;
    });
    // A Win32 filter string: pairs of display text and pattern, each null-terminated, with a final
    // extra null ending the list.
    static const char filter[] = "Force Feedback Settings Files (*.FFB)\0*.FFB\0All Files (*.*)\0*.*\0";
    char buffer[512];
    const QByteArray folder = QFile::encodeName(dir.path());
    // The dialog opens in the temporary folder. 511 leaves room in the 512-byte buffer, and a
    // return of 1 means a file was chosen.
    ASSERT_EQ(win_GetOpenFileName(main, "Please select settings file to open", filter, folder.constData(), buffer, 511),
              1);
    EXPECT_EQ(QFile::decodeName(buffer), chosen);
    // Display texts are kept, but "*.*" becomes Qt's match-all "*", even inside the display text
    // of the second filter.
    EXPECT_EQ(filters,
              QStringList({QStringLiteral("Force Feedback Settings Files (*.FFB)"), QStringLiteral("All Files (*)")}));
    listed.sort();
    // After sorting, "B.FFB" comes before "a.ffb" because uppercase letters sort first. Both are
    // listed and c.txt is not, so *.FFB matches without regard to case.
    EXPECT_EQ(listed, QStringList({QStringLiteral("B.FFB"), QStringLiteral("a.ffb")}));
}

TEST_F(QtBackend, DestroyedControlsLeaveNoWidgetBehind)
{
    HWND button = Child("BUTTON", 0x50000000, 0, 9, 10, 10, 100, 30, "Go");
    // A QPointer becomes null once the widget is deleted, so it can still be checked after the
    // button is destroyed.
    QPointer<QWidget> widget = win_QtWidget(button);
    ASSERT_FALSE(widget.isNull());
    // The click destroys the button from inside its own signal.
    static HWND self = nullptr;
    // Static so that the capture-less reaction can reach the handle.
    self = button;
    g_reaction = [](HWND, uint32_t message, WPARAM, LPARAM) {
        if (message == WM_COMMAND) win_DestroyWindow(self);
        return false;
    };
    QTest::mouseClick(qobject_cast<QPushButton*>(widget.data()), Qt::LeftButton);
    // The handle is invalid as soon as the click returns. The widget may still exist pending
    // deferred deletion, but if so it must be hidden.
    EXPECT_EQ(win_IsWindow(button), 0);
    EXPECT_TRUE(widget.isNull() || !widget->isVisible());
    // Once deferred deletes run, no widget remains whichever way the destruction went.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(widget.isNull());
}

TEST_F(QtBackend, ScreenshotOfAWindowWithEveryControl)
{
    HFONT font = win_CreateFont(16, 12, 400, FIXED_PITCH | FF_MODERN, "courier");
    HWND status = win_CreateStatusWindow(0x50800000, "", main, 0);
    win_SendMessage(status, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
    // An edge of 800 makes the fourth pane end at the window's right edge.
    const int32_t edges[4] = {510, 530, 550, 800};
    win_SendMessage(status, SB_SETPARTS, 4, reinterpret_cast<LPARAM>(edges));
    win_SendMessage(status, SB_SETTEXT, 0, reinterpret_cast<LPARAM>("Simulated Stick"));
    win_SendMessage(status, SB_SETTEXT, 1, reinterpret_cast<LPARAM>("A"));
    win_SendMessage(status, SB_SETTEXT, 2, reinterpret_cast<LPARAM>("F"));
    win_SendMessage(status, SB_SETTEXT, 3, reinterpret_cast<LPARAM>("1"));
    HWND tab = Child("SysTabControl32", WS_CHILD | WS_VISIBLE, 0, 0, 0, 4, 800, 500);
    const char* names[] = {" File/Joysticks ", " Info ", " Force Feedback "};
    for (int i = 0; i < 3; ++i) {
        TCITEM item = {TCIF_TEXT, 0, 0, names[i], 0, 0, 0};
        win_SendMessage(tab, TCM_INSERTITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    win_SendMessage(tab, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
    struct Control {
        const char* className;
        uint32_t style;
        uint32_t exStyle;
        int32_t x, y, w, h;
        const char* text;
    };
    const Control controls[] = {
        {"STATIC", 0x50000000, WS_EX_STATICEDGE, 11, 41, 778, 30, "No settings file opened."},
        {"BUTTON", 0x50000000, 0, 11, 81, 250, 36, "Open"},
        {"BUTTON", 0x50000003, WS_EX_STATICEDGE, 11, 127, 30, 30, ""},
        {"STATIC", 0x50000001, WS_EX_STATICEDGE, 51, 127, 200, 30, "Force"},
        {"EDIT", 0x50000000, WS_EX_CLIENTEDGE, 261, 127, 120, 30, "500"},
        {"msctls_trackbar32", 0x50000001, WS_EX_CLIENTEDGE, 391, 127, 300, 40, ""},
        {"LISTBOX", 0x50200101, WS_EX_CLIENTEDGE, 11, 177, 778, 200, ""},
    };
    // IDs run from 100 upward, one per control in table order.
    int32_t id = 100;
    for (const Control& c : controls) {
        HWND control = Child(c.className, c.style, c.exStyle, id++, c.x, c.y, c.w, c.h, c.text);
        ASSERT_NE(control, nullptr);
        win_SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
        // Each kind gets content so it draws something: one list row selected, the check box
        // checked, and the slider at 50 of -100..100.
        if (std::string(c.className) == "LISTBOX") {
            win_SendMessage(control, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Simulated Stick : Stickwise FFB"));
            win_SendMessage(control, LB_SETCURSEL, 0, 0);
        }
        if (std::string(c.className) == "BUTTON" && c.style == 0x50000003) {
            win_SendMessage(control, BM_SETCHECK, BST_CHECKED, 0);
        }
        if (std::string(c.className) == "msctls_trackbar32") {
            win_SendMessage(control, TBM_SETRANGE, 1, static_cast<LPARAM>(win_MakeLong(-100, 100)));
            win_SendMessage(control, TBM_SETTICFREQ, 25, 0);
            win_SendMessage(control, TBM_SETPOS, 1, 50);
        }
    }
    // STICKWISE_ARTIFACTS names the output folder when it is set and non-empty; otherwise the
    // system temporary folder is used. mkpath also succeeds for a folder that already exists.
    const char* artifacts = std::getenv("STICKWISE_ARTIFACTS");
    const QString folder =
        artifacts != nullptr && artifacts[0] != '\0' ? QString::fromLocal8Bit(artifacts) : QDir::tempPath();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/win_qt_controls.png");
    // Any old file is removed first, so the image read back must have been written by this call.
    QFile::remove(path);
    ASSERT_EQ(win_SaveScreenshot(main, QFile::encodeName(path).constData()), 0);
    const QImage picture(path);
    ASSERT_FALSE(picture.isNull());
    // Dividing by the device pixel ratio gives the size in logical pixels, which must equal the
    // 800 x 600 client.
    EXPECT_EQ(picture.width() / picture.devicePixelRatio(), 800);
    EXPECT_EQ(picture.height() / picture.devicePixelRatio(), 600);
    // A null path and a null window are each refused with -1.
    EXPECT_EQ(win_SaveScreenshot(main, nullptr), -1);
    EXPECT_EQ(win_SaveScreenshot(nullptr, "/tmp/x.png"), -1);
}

// The darkest pixel and the most common pixel (the face) of a picture, as
// grey levels.
struct Greys {
    // Starts at 255 so that the first pixel read can only lower it.
    int darkest = 255;
    int face = 0;
    int white = 0; // pixels near white
};

// Makes one pass over every pixel, converting each with qGray into a 256-bin histogram. face is
// the fullest bin, with ties going to the lower level, since max_element returns the first
// maximum. For example, a label mostly at 0xC0 with text at 0x80 gives a face of 0xC0 and a
// darkest of 0x80.
Greys GreysOf(const QImage& picture)
{
    Greys greys;
    std::vector<int> counts(256, 0);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const int grey = qGray(picture.pixel(x, y));
            ++counts[static_cast<size_t>(grey)];
            if (grey < greys.darkest) greys.darkest = grey;
            // Grey levels from 0xE8 up count as near white.
            if (grey >= 0xE8) ++greys.white;
        }
    }
    greys.face = static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
    return greys;
}

TEST_F(QtBackend, DisabledTextIsDarkGreyWithAWhiteEmbossOnTheFace)
{
    HFONT font = win_CreateFont(16, 12, 400, FIXED_PITCH | FF_MODERN, "courier");
    struct Case {
        const char* className;
        uint32_t style;
        const char* text;
    };
    const Case cases[] = {
        {"STATIC", 0x50000001, "Resistence"},
        {"BUTTON", 0x50000003, "Vibrate"}, // check box with its text
        {"BUTTON", 0x50000000, "Twitch"},  // push button
    };
    int32_t id = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HWND control = Child(c.className, c.style, 0, id++, 10, 10, 200, 30, c.text);
        ASSERT_NE(control, nullptr);
        win_SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
        // The control is disabled before the grab, so the picture shows the disabled look. grab
        // renders the widget on its own.
        win_EnableWindow(control, 0);
        const QImage picture = win_QtWidget(control)->grab().toImage();
        const Greys greys = GreysOf(picture);
        // The classic disabled text: #808080 on the face, a white emboss
        // beside it. At least as distinct from the face as 0x80 from 0xC0.
        EXPECT_LE(greys.darkest, 0x80);
        // For example, a face of 0xC0 and a darkest of 0x80 differ by 0x40, exactly the minimum
        // allowed.
        EXPECT_GE(greys.face - greys.darkest, 0xC0 - 0x80);
        // The emboss shows on the grey face (a label draws nothing else white).
        if (std::string(c.className) == "STATIC") {
            // More than 20 near-white pixels must be present; on a label they can come only from
            // the emboss.
            EXPECT_GT(greys.white, 20);
        }
        // Each control is destroyed before the next one is made, because all of them sit at the
        // same place.
        win_DestroyWindow(control);
    }
    // The label sits on the window's own light grey face.
    HWND label = Child("STATIC", 0x50000001, 0, 499, 10, 10, 200, 30, "Force");
    win_SendMessage(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
    win_EnableWindow(label, 0);
    // Grabbing main over the label's area, rather than the label alone, shows the face the label
    // sits on, which must be exactly 0xC0.
    EXPECT_EQ(GreysOf(win_QtWidget(main)->grab(QRect(10, 10, 200, 30)).toImage()).face, 0xC0);
    win_DeleteFont(font);
}

TEST_F(QtBackend, YesNoBoxIgnoresEscapeAndItsCloseButton)
{
    static bool afterEscape = false;
    static bool afterClose = false;
    static bool closeButton = true;
    OnModal([](QWidget* modal) {
        QMessageBox* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) return false;
        // Records whether the box has a title-bar close button; a Yes/No box is expected to have
        // none.
        closeButton = box->windowFlags().testFlag(Qt::WindowCloseButtonHint);
        QTest::keyClick(box, Qt::Key_Escape);
        // The box must still be up after Escape and after close(). Only the Yes click ends it, and
        // the call returns IDYES.
        afterEscape = box->isVisible();
        box->close(); // what the title bar's close button does
        afterClose = box->isVisible();
        box->button(QMessageBox::Yes)->click();
        return true;
    });
    EXPECT_EQ(win_MessageBox(main, "Save \"a.FFB\" before closing?", "Stickwise", MB_YESNO), IDYES);
    EXPECT_TRUE(afterEscape);
    EXPECT_TRUE(afterClose);
    EXPECT_FALSE(closeButton);

    // With a Cancel button, Escape is Cancel as ever.
    OnModal([](QWidget* modal) {
        if (qobject_cast<QMessageBox*>(modal) == nullptr) return false;
        QTest::keyClick(modal, Qt::Key_Escape);
        return true;
    });
    // Once a Cancel button exists, Escape ends the box with IDCANCEL.
    EXPECT_EQ(win_MessageBox(main, "Go on?", "Stickwise", MB_YESNOCANCEL), IDCANCEL);
}

TEST_F(QtBackend, KeyboardClicksButtonsAndStepsThroughTheTabs)
{
    HWND button = Child("BUTTON", 0x50000000, 0, 101, 10, 540, 120, 30, "Open");
    QPushButton* push = qobject_cast<QPushButton*>(win_QtWidget(button));
    ASSERT_NE(push, nullptr);
    // Return, keypad Enter and Space must each click the focused button exactly once.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        g_received.clear();
        QTest::keyClick(push, key);
        QTest::qWait(250); // the button's pressed look passes first
        std::vector<ReceivedMessage> commands = Received(WM_COMMAND);
        // On failure, the key's number is printed.
        ASSERT_EQ(commands.size(), 1u) << key;
        EXPECT_EQ(commands[0].wParam, static_cast<WPARAM>(win_MakeLong(101, BN_CLICKED)));
    }

    HWND tab = Child("SysTabControl32", WS_CHILD | WS_VISIBLE, 0, 0, 0, 4, 800, 500);
    const char* names[] = {" File/Joysticks ", " Info ", " Force Feedback ", " Forces ", " Effects ", " Misc "};
    for (int i = 0; i < 6; ++i) {
        TCITEM item = {TCIF_TEXT, 0, 0, names[i], 0, 0, 0};
        win_SendMessage(tab, TCM_INSERTITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    QWidget* window = win_QtWidget(main);
    // Activation is awaited so that focus set below belongs to this window and focusWidget refers
    // to it.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Focus is on the button, not on the tab bar, so the Ctrl combinations must switch pages from
    // anywhere in the window.
    push->setFocus();
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int32_t page;
    };
    // Starting on page 0: Ctrl+Tab goes to 1, Ctrl+PageDown to 2, Ctrl+PageUp to 1, and
    // Ctrl+Shift+Tab (delivered as Backtab) to 0. Backtab again wraps to 5, Ctrl+Tab wraps to 0,
    // and Ctrl+PageUp from 0 wraps to 5.
    const Step steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_PageDown, Qt::ControlModifier, 2},
        {Qt::Key_PageUp, Qt::ControlModifier, 1},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 5}, // wraps to the last
        {Qt::Key_Tab, Qt::ControlModifier, 0},                         // and back to the first
        {Qt::Key_PageUp, Qt::ControlModifier, 5},
    };
    for (const Step& step : steps) {
        g_received.clear();
        // Each key goes to whatever holds focus now, since a step may move focus.
        QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
        std::vector<ReceivedMessage> notes = Received(WM_NOTIFY);
        // Each key must give exactly one TCN_SELCHANGE, so switching by keyboard notifies just as
        // a click does.
        ASSERT_EQ(notes.size(), 1u) << step.key;
        EXPECT_EQ(notes[0].notify.code, TCN_SELCHANGE);
        EXPECT_EQ(notes[0].tabSelection, step.page);
    }
}

TEST_F(QtBackend, TrackbarShowsItsValueInThePagesUnits)
{
    HWND slider = Child("msctls_trackbar32", 0x50000001, WS_EX_CLIENTEDGE, 304, 10, 260, 300, 40);
    // On 0..200 at position 36 the tip reads "0.36": the position divided by 100, shown with two
    // decimals.
    win_SendMessage(slider, TBM_SETRANGE, 1, static_cast<LPARAM>(win_MakeLong(0, 200)));
    win_SendMessage(slider, TBM_SETPOS, 1, 36);
    QSlider* qslider = qobject_cast<QSlider*>(win_QtWidget(slider));
    ASSERT_NE(qslider, nullptr);
    EXPECT_EQ(qslider->toolTip(), QStringLiteral("0.36"));
    // Hovering shows it.
    QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), qslider->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(qslider, &hover);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("0.36"));
    // The tip is hidden so that the next check sees freshly shown text.
    QToolTip::hideText();
    // Moving it with the keys shows the new value at once.
    qslider->setFocus();
    // Key_Right moves the slider to 37. The tool tip property and the shown tip both read "0.37"
    // at once, with no hover.
    QTest::keyClick(qslider, Qt::Key_Right);
    EXPECT_EQ(qslider->toolTip(), QStringLiteral("0.37"));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("0.37"));
    QToolTip::hideText();

    // Negative directions read as the pages show them.
    win_SendMessage(slider, TBM_SETRANGE, 1, static_cast<LPARAM>(win_MakeLong(-100, 100)));
    win_SendMessage(slider, TBM_SETPOS, 1, -40);
    // -40 gives "-0.40": the sign is kept and two decimals are shown.
    EXPECT_EQ(qslider->toolTip(), QStringLiteral("-0.40"));
}

TEST_F(QtBackend, NumberBoxTakesDigitsAfterALeadingMinusOnly)
{
    // ES_NUMBER on an EDIT limits which typed characters it keeps.
    HWND edit = Child("EDIT", 0x50000000 | ES_NUMBER, WS_EX_CLIENTEDGE, 328, 10, 90, 120, 30);
    QLineEdit* line = qobject_cast<QLineEdit*>(win_QtWidget(edit));
    ASSERT_NE(line, nullptr);
    // Each pair is the keys typed and the text kept. Letters and dots are dropped, and a minus
    // stays only as the first character: "--2" keeps "-2", "5-" keeps "5" and "1.5" keeps "15".
    const std::pair<const char*, const char*> typed[] = {
        {"abc", ""}, {"-1", "-1"}, {"12a3", "123"}, {"5-", "5"}, {"--2", "-2"}, {"750", "750"}, {"1.5", "15"},
    };
    for (const auto& [keys, kept] : typed) {
        // The box is cleared before each case, so every case starts empty and a minus is judged at
        // position 0.
        line->clear();
        QTest::keyClicks(line, keys);
        char text[32];
        win_GetWindowText(edit, text, sizeof text);
        EXPECT_STREQ(text, kept) << keys;
    }
    // A box without the style takes any text.
    HWND plain = Child("EDIT", 0x50000000, WS_EX_CLIENTEDGE, 329, 10, 130, 120, 30);
    // Without ES_NUMBER, the same letters stay.
    QTest::keyClicks(qobject_cast<QLineEdit*>(win_QtWidget(plain)), "abc");
    char text[32];
    win_GetWindowText(plain, text, sizeof text);
    EXPECT_STREQ(text, "abc");
}

// 1 when text set in font fits the label's room (inside its frame and indent).
bool FitsLabel(QLabel* label)
{
    // The size of the text in the label's font, with tabs expanded, is compared with the contents
    // rectangle inside the frame, less the indent on both sides.
    const QSize needed = QFontMetrics(label->font()).size(Qt::TextExpandTabs, label->text());
    return needed.width() <= label->contentsRect().width() - 2 * label->indent() &&
           needed.height() <= label->contentsRect().height();
}

TEST_F(QtBackend, TabsAndTextsNarrowToFitInsteadOfBeingCut)
{
    HFONT font = win_CreateFont(16, 12, 400, FIXED_PITCH | FF_MODERN, "courier");
    HWND tab = Child("SysTabControl32", WS_CHILD | WS_VISIBLE, 0, 0, 0, 4, 800, 500);
    const char* names[] = {" File/Joysticks ", " Info ", " Force Feedback ", " Forces ", " Effects ", " Misc "};
    for (int i = 0; i < 6; ++i) {
        TCITEM item = {TCIF_TEXT, 0, 0, names[i], 0, 0, 0};
        win_SendMessage(tab, TCM_INSERTITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    win_SendMessage(tab, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
    HWND label = Child("STATIC", 0x50000000, WS_EX_STATICEDGE, 460, 171, 300, 148, 30, "Grnd Friction");
    win_SendMessage(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
    QTabBar* bar = win_QtWidget(tab)->findChild<QTabBar*>();
    QLabel* text = qobject_cast<QLabel*>(win_QtWidget(label));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(text, nullptr);
    // The page's widths at 800 x 600, at the 1024 x 768 desktop's default
    // window (768 wide) and at the smallest window; the label's cell scales.
    for (const int width : {800, 768, 600}) {
        SCOPED_TRACE(width);
        // The label's x and width scale by width / 800. At 600 that gives x 128 (from 171) and
        // width 111 (from 148); at 768 it gives 164 and 142.
        win_MoveWindow(tab, 0, 4, width, 500, 1);
        win_MoveWindow(label, 171 * width / 800, 300, 148 * width / 800, 30, 1);
        // Shown so that tabRect reports laid-out tabs.
        bar->show();
        for (int i = 0; i < 6; ++i) {
            const QRect shown = bar->tabRect(i);
            // Each tab must lie within 0..width-1 and be at least as wide as its text in the bar's
            // current font. The text is therefore narrowed rather than cut or scrolled.
            EXPECT_GE(shown.left(), 0) << i;
            EXPECT_LE(shown.right(), width - 1) << i;
            EXPECT_GE(shown.width(), QFontMetrics(bar->font()).horizontalAdvance(bar->tabText(i))) << i;
        }
        // On failure, the label font's stretch in percent is printed.
        EXPECT_TRUE(FitsLabel(text)) << text->font().stretch();
    }
    // With room to spare the font is the one asked for.
    win_MoveWindow(label, 10, 300, 400, 30, 1);
    // At 400 wide the label needs no narrowing, so its stretch equals the font's own.
    EXPECT_EQ(text->font().stretch(), win_QtFontStretch(font));
    win_DeleteFont(font);
}

TEST_F(QtBackend, MainWindowsKeepAMinimumSizeOnTheScreen)
{
    // A window asked for smaller than the smallest readable layout (a 640 x
    // 512 logical desktop's default is 480 x 384) gets 600 x 450, on the
    // screen; the user cannot make it smaller either.
    HWND small = MakeTopLevel(480, 384);
    ASSERT_NE(small, nullptr);
    win_ShowWindow(small, SW_SHOW);
    QWidget* window = win_QtWidget(small);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    RECT client = {};
    win_GetClientRect(small, &client);
    EXPECT_EQ(client.right, 600);
    EXPECT_EQ(client.bottom, 450);
    // A user resize to 200 x 100 is held at the 600 x 450 minimum.
    window->resize(200, 100);
    QCoreApplication::processEvents();
    win_GetClientRect(small, &client);
    EXPECT_EQ(client.right, 600);
    EXPECT_EQ(client.bottom, 450);
    // availableGeometry leaves out space taken by panels, and the whole window must lie inside it.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window->geometry())) << window->geometry().x() << "," << window->geometry().y();
    win_DestroyWindow(small);
}

} // namespace

namespace {

// Qt's tool tip window while one shows, else null.
QWidget* ShownTip()
{
    // QToolTip shows its text in a top-level widget of class QTipLabel, which inherits() matches
    // by name.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->inherits("QTipLabel") && top->isVisible()) return top;
    }
    return nullptr;
}

TEST_F(QtBackend, ToolTipsFocusAndRefusedMarkReachTheWidgets)
{
    HWND button = Child("BUTTON", 0x50000000, 0, 306, 10, 10, 60, 30, "R");
    // BS_AUTOCHECKBOX is added to the base style; the edit below is an ES_NUMBER box starting at
    // "-712".
    HWND box = Child("BUTTON", 0x50000000 | BS_AUTOCHECKBOX, 0, 302, 80, 10, 30, 30);
    HWND edit = Child("EDIT", 0x50000000 | ES_NUMBER, WS_EX_CLIENTEDGE, 328, 120, 10, 90, 30, "-712");
    // A status bar with ID 9. Its last edge of -1 makes the third pane run to the right end.
    HWND status = win_CreateStatusWindow(WS_VISIBLE, "", main, 9);
    const int32_t edges[] = {200, 220, -1};
    // SB_SETPARTS returns 1 on success.
    ASSERT_EQ(win_SendMessage(status, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges)), 1);
    ASSERT_EQ(win_SetToolTip(button, "R: Force sliders back to 0"), 0);
    ASSERT_EQ(win_SetToolTip(box, "Force: on (untick to silence it)"), 0);
    // A pane's tip goes on that pane's QLabel. Asking for pane 3 when only 0..2 exist returns 0.
    ASSERT_EQ(win_SendMessage(status, SB_SETTIPTEXT, 1, reinterpret_cast<LPARAM>("A: attached")), 1);
    EXPECT_EQ(win_SendMessage(status, SB_SETTIPTEXT, 3, reinterpret_cast<LPARAM>("x")), 0) << "no pane 3";
    EXPECT_EQ(win_QtWidget(button)->toolTip(), QStringLiteral("R: Force sliders back to 0"));
    EXPECT_EQ(win_QtWidget(box)->toolTip(), QStringLiteral("Force: on (untick to silence it)"));
    QList<QLabel*> panes = win_QtWidget(status)->findChildren<QLabel*>();
    ASSERT_GE(panes.size(), 2);
    // panes[1] assumes that findChildren returns the panes in the order they were made.
    EXPECT_EQ(panes[1]->toolTip(), QStringLiteral("A: attached"));
    // Hovering shows the tip.
    QWidget* push = win_QtWidget(button);
    QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), push->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(push, &hover);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("R: Force sliders back to 0"));
    QToolTip::hideText();

    // The program's focus lands where it says.
    QWidget* window = win_QtWidget(main);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // win_SetFocus returns 0, and focus must land on the edit's widget.
    ASSERT_EQ(win_SetFocus(edit), 0);
    EXPECT_EQ(QApplication::focusWidget(), win_QtWidget(edit));
    win_EnableWindow(button, 0);
    // A disabled control refuses focus and returns -1.
    EXPECT_EQ(win_SetFocus(button), -1) << "a greyed control takes no focus";

    // A refused entry's ground is light red until the mark is cleared.
    const QColor ground = win_QtWidget(edit)->palette().color(QPalette::Base);
    ASSERT_EQ(win_MarkRefused(edit, 1), 0);
    // The mark sets the palette's Base colour to (255, 190, 190).
    EXPECT_EQ(win_QtWidget(edit)->palette().color(QPalette::Base), QColor(255, 190, 190));
    ASSERT_EQ(win_MarkRefused(edit, 0), 0);
    EXPECT_EQ(win_QtWidget(edit)->palette().color(QPalette::Base), ground);
}

TEST_F(QtBackend, TabOrderPutsTheChosenControlsLastAlsoAfterLaterOnes)
{
    HWND first = Child("BUTTON", 0x50000000, 0, 10, 10, 10, 60, 30, "one");
    HWND about = Child("BUTTON", 0x50000000, 0, 1, 10, 500, 60, 30, "About");
    HWND exit = Child("BUTTON", 0x50000000, 0, 3, 300, 500, 60, 30, "Exit");
    HWND scope = Child("BUTTON", 0x50000000, 0, 4, 200, 500, 60, 30, "Scope");
    // about, scope and exit are moved last in that order, which is not their creation order
    // (about, exit, scope). The walk below must follow the call order.
    for (HWND button : {about, scope, exit}) ASSERT_EQ(win_SetTabOrderLast(button), 0);
    HWND later = Child("BUTTON", 0x50000000, 0, 11, 10, 50, 60, 30, "two"); // a page made after the frame
    QWidget* window = win_QtWidget(main);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Starting from first, four Tabs must visit later, about, scope and exit. later comes first
    // even though it was made after the three were moved.
    win_QtWidget(first)->setFocus();
    std::vector<QWidget*> walked;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked.push_back(QApplication::focusWidget());
    }
    const std::vector<QWidget*> expected = {win_QtWidget(later), win_QtWidget(about), win_QtWidget(scope),
                                            win_QtWidget(exit)};
    EXPECT_EQ(walked, expected);
}

TEST_F(QtBackend, EscapeAndCtrlWReachTheTopLevelProcedure)
{
    HWND button = Child("BUTTON", 0x50000000, 0, 9, 10, 10, 60, 30, "Go");
    QWidget* window = win_QtWidget(main);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    g_received.clear();
    // Escape and Ctrl+W sent to the button must reach main's procedure as WM_KEYDOWN. A plain W is
    // kept by the control, so exactly two arrive.
    QTest::keyClick(win_QtWidget(button), Qt::Key_Escape);
    QTest::keyClick(win_QtWidget(button), Qt::Key_W, Qt::ControlModifier);
    QTest::keyClick(win_QtWidget(button), Qt::Key_W); // a plain W is the control's own
    std::vector<ReceivedMessage> keys = Received(WM_KEYDOWN);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].wParam, VK_ESCAPE);
    // Ctrl+W arrives in wParam as WIN_KEY_CTRL combined with 'W'.
    EXPECT_EQ(keys[1].wParam, WIN_KEY_CTRL | 'W');
}

TEST_F(QtBackend, ListShortensANameThatDoesNotFitAndTipsTheWholeName)
{
    const char name[] = "Simulated Stick : Stickwise Simulated Force-Feedback Stick";
    // At 220 wide the list is too narrow for the long name in this font.
    HWND list = Child("LISTBOX", 0x50200101, WS_EX_CLIENTEDGE, 105, 10, 40, 220, 120);
    HFONT font = win_CreateFont(16, 12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "courier");
    win_SendMessage(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
    win_SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    win_SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("0 : Pad"));
    QListWidget* items = qobject_cast<QListWidget*>(win_QtWidget(list));
    ASSERT_NE(items, nullptr);
    // Events are processed so the list lays out and shortens its rows before the texts are read.
    QApplication::processEvents();
    // No horizontal scroll bar appears; the name is shortened instead.
    EXPECT_FALSE(items->horizontalScrollBar()->isVisible());
    const QString shown = items->item(0)->text();
    // The shown text ends in U+2026, the horizontal ellipsis, and fits within the viewport's
    // width.
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(QFontMetrics(items->font()).horizontalAdvance(shown), items->viewport()->width());
    // The tip holds the whole name. A row that fits, "0 : Pad", keeps its text and gets no tip.
    EXPECT_EQ(items->item(0)->toolTip(), QString::fromUtf8(name));
    EXPECT_EQ(items->item(1)->text(), QStringLiteral("0 : Pad"));
    EXPECT_TRUE(items->item(1)->toolTip().isEmpty());
    char back[128] = {};
    // The 128-byte buffer holds the 58-character name and its terminator.
    win_SendMessage(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(back));
    EXPECT_STREQ(back, name) << "the program still reads the whole name";
    // Wide enough again: whole.
    win_MoveWindow(list, 10, 40, 790, 120, 1);
    QApplication::processEvents();
    EXPECT_EQ(items->item(0)->text(), QString::fromUtf8(name));
    win_DeleteFont(font);
}

TEST_F(QtBackend, FocusedListShowsARingAsTheButtonsDo)
{
    HWND list = Child("LISTBOX", 0x50200101, WS_EX_CLIENTEDGE, 105, 10, 40, 300, 120);
    win_SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("0 : Stick"));
    QListWidget* items = qobject_cast<QListWidget*>(win_QtWidget(list));
    QWidget* window = win_QtWidget(main);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Dark pixels along the list's inner edge, below the items.
    auto edgeDarkPixels = [items]() {
        const QImage picture = items->viewport()->grab().toImage();
        int dark = 0;
        for (int y = picture.height() / 2; y < picture.height() - 4; ++y) {
            for (int x : {1, 2}) dark += qGray(picture.pixel(x, y)) < 64 ? 1 : 0;
        }
        return dark;
    };
    // A second control, found again by its ID 9 through win_GetDlgItem, gives focus somewhere else
    // to go.
    Child("BUTTON", 0x50000000, 0, 9, 400, 10, 60, 30, "Go"); // somewhere else to be
    win_SetFocus(win_GetDlgItem(main, 9));
    QApplication::processEvents();
    // Unfocused, the strip has no dark pixels; focused, it must have more than 20.
    EXPECT_EQ(edgeDarkPixels(), 0);
    win_SetFocus(list);
    QApplication::processEvents();
    EXPECT_GT(edgeDarkPixels(), 20) << "a ring two pixels wide, dotted";
}

TEST_F(QtBackend, SliderValueStaysInsideTheSliderClearOfItsNeighbours)
{
    // The Forces page's Velocity slider with the G's value text below it.
    HWND slider = Child("msctls_trackbar32", 0x50000001, 0, 318, 200, 170, 160, 34);
    HWND below = Child("STATIC", 0x50000000, WS_EX_STATICEDGE, 327, 200, 204, 160, 34, "NO G's");
    win_SendMessage(slider, TBM_SETRANGE, 1, static_cast<LPARAM>(win_MakeLong(0, 100)));
    QWidget* window = win_QtWidget(main);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QSlider* qslider = qobject_cast<QSlider*>(win_QtWidget(slider));
    // Starting from 0 and from 90, Key_Right moves the value and shows the tip at once. This
    // checks the tip's placement near both ends of the 0..100 range.
    for (int start : {0, 90}) {
        SCOPED_TRACE(start);
        win_SendMessage(slider, TBM_SETPOS, 1, start);
        qslider->setFocus();
        QTest::keyClick(qslider, Qt::Key_Right);
        QWidget* tip = ShownTip();
        ASSERT_NE(tip, nullptr);
        const QRect tipRect = tip->geometry();
        // Both rectangles are in global coordinates, because the tip is a top-level window placed
        // on the screen.
        const QRect sliderRect(qslider->mapToGlobal(QPoint(0, 0)), qslider->size());
        const QRect labelRect(win_QtWidget(below)->mapToGlobal(QPoint(0, 0)), win_QtWidget(below)->size());
        EXPECT_FALSE(tipRect.intersects(labelRect)) << "covers the text below";
        // The tip must lie within the slider grown by 2 pixels on every side. It must also stay
        // off the label, which starts at y 204, just below the slider's last row at 203.
        EXPECT_TRUE(sliderRect.adjusted(-2, -2, 2, 2).contains(tipRect)) << "outside the slider";
        QToolTip::hideText();
    }
}

TEST_F(QtBackend, OpenDialogGivesANameWithoutExtensionTheFiltersAndFoldersOnlyNavigate)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sticks")));
    static QString afterFolder;
    static QString filterAfterFolder;
    static bool stayedOpen;
    static bool completionShown;
    static bool nameFocused;
    afterFolder = QStringLiteral("unset");
    stayedOpen = false;
    // completionShown starts true and nameFocused false, so those checks fail unless the lambda
    // actually ran and set them.
    completionShown = true;
    nameFocused = false;
    OnModal([](QWidget* modal) {
        QFileDialog* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) return false;
        QLineEdit* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // Without the name field the dialog is rejected, so the later checks fail rather than
        // hang.
        if (name == nullptr) {
            dialog->reject();
            return true;
        }
        // A folder's name typed and Return: into the folder, the name and
        // its completion list gone, the filter as it was.
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("sticks"));
        // Accepting while a folder's name is typed must enter that folder, leaving the dialog open
        // and the name field empty.
        static_cast<QDialog*>(dialog)->accept();
        QCoreApplication::processEvents();
        stayedOpen = dialog->isVisible();
        afterFolder = name->text();
        QComboBox* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        // The current filter's text, or a null string if the combo box is not found.
        filterAfterFolder = types != nullptr ? types->currentText() : QString();
        // The completion list of what was typed must not stay open over it.
        completionShown = name->completer() != nullptr && name->completer()->popup()->isVisible();
        nameFocused = QApplication::focusWidget() == name;
        // A name without an extension.
        name->setText(QStringLiteral("noext"));
        static_cast<QDialog*>(dialog)->accept();
        if (dialog->isVisible()) dialog->reject(); // fail rather than hang
        return true;
    });
    static const char filter[] = "Force Feedback Settings Files (*.FFB)\0*.FFB\0All Files (*.*)\0*.*\0";
    char buffer[512];
    const QByteArray folder = QFile::encodeName(dir.path());
    ASSERT_EQ(win_GetOpenFileName(main, "Please select settings file to open", filter, folder.constData(), buffer, 511),
              1);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(afterFolder, QString());
    EXPECT_EQ(filterAfterFolder, QStringLiteral("Force Feedback Settings Files (*.FFB)"));
    EXPECT_FALSE(completionShown);
    EXPECT_TRUE(nameFocused) << "the next name typed goes into the name field";
    EXPECT_EQ(QFile::decodeName(buffer), dir.filePath(QStringLiteral("sticks/noext.FFB")));
}

TEST_F(QtBackend, ScopeLegendWrapsInsteadOfRunningOffTheEdge)
{
    // A scope control, 400 x 300, from the class named "stickwise_scope".
    HWND scope = Child("stickwise_scope", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, 400, 300);
    ASSERT_NE(scope, nullptr);
    static WIN_SCOPE picture = {};
    // The static picture is reset on each run, so no field from an earlier run remains.
    picture = WIN_SCOPE{};
    picture.timeFrom = -10;
    picture.timeTo = 0;
    picture.valueMin = -1;
    picture.valueMax = 1;
    const char* names[] = {"Sum X", "Sum Y", "Twitch", "Jolt", "Shock", "Stick X", "Stick Y"};
    picture.lineCount = 7;
    for (int32_t n = 0; n < picture.lineCount; ++n) {
        std::snprintf(picture.lines[n].name, sizeof picture.lines[n].name, "%s", names[n]);
        // The lines get greys 0x101010 times n, from 0x101010 for the first to 0x707070 for the
        // seventh, each one pixel wide. The seventh is then overwritten with green.
        picture.lines[n].color = 0x101010u * static_cast<uint32_t>(n + 1);
        picture.lines[n].width = 1;
    }
    // Only the seventh and last legend entry is green, so green pixels appear only if that entry
    // is drawn inside the 400-pixel width.
    picture.lines[6].color = 0x00C000; // the last entry's swatch: pure green
    win_SendMessage(scope, SCM_SETDATA, 0, reinterpret_cast<LPARAM>(&picture));
    const QImage image = win_QtWidget(scope)->grab().toImage();
    int green = 0;
    // Counts pixels exactly equal to qRgb(0, 0xC0, 0). More than 10 of them means the last entry's
    // swatch is on the picture.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) green += image.pixel(x, y) == qRgb(0, 0xC0, 0) ? 1 : 0;
    EXPECT_GT(green, 10) << "the last legend entry is drawn";
}

} // namespace
