/*
 * Logs every message the test class receives into g_received, then lets an optional g_reaction
 * handle it before falling back to the default procedure. RegisterTestClass clears the log and the
 * reaction and registers the class, so it runs before MakeTopLevel. Received then filters the log
 * by message kind.
 */
#include "win/win_test_support.h"

#include <gtest/gtest.h>

std::vector<ReceivedMessage> g_received;
bool (*g_reaction)(HWND, uint32_t, WPARAM, LPARAM) = nullptr;

LRESULT RecordingProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    // The value -2 marks a record that is not a notification, since TCM_GETCURSEL itself can
    // return -1.
    ReceivedMessage received{window, message, wParam, lParam, NMHDR{}, -2, std::string(), nullptr};
    if (message == WM_NOTIFY && lParam != 0) {
        received.notify = *reinterpret_cast<const NMHDR*>(lParam);
        // The query runs inside the notification, so it captures the selection as it stood when
        // the notifier sent it.
        received.tabSelection = static_cast<int32_t>(win_SendMessage(received.notify.hwndFrom, TCM_GETCURSEL, 0, 0));
    }
    if (message == WM_CREATE && lParam != 0) {
        const CREATESTRUCT* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        received.createName = create->name != nullptr ? create->name : "";
        received.createParams = create->createParams;
    }
    g_received.push_back(received);
    // The message is logged before the reaction runs, so messages the reaction handles are still
    // recorded.
    if (g_reaction != nullptr && g_reaction(window, message, wParam, lParam)) return 0;
    return win_DefWindowProc(window, message, wParam, lParam);
}

void RegisterTestClass()
{
    g_received.clear();
    g_reaction = nullptr;
    ASSERT_EQ(win_RegisterClass("TESTCLASS", RecordingProc, "A", CS_HREDRAW | CS_VREDRAW), 0);
}

std::vector<ReceivedMessage> Received(uint32_t message)
{
    std::vector<ReceivedMessage> found;
    for (const ReceivedMessage& m : g_received) {
        if (m.message == message) found.push_back(m);
    }
    return found;
}

HWND MakeTopLevel(int32_t width, int32_t height)
{
    return win_CreateWindow(0, "TESTCLASS", "Test window", WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr, 0,
                            win_GetInstance(), nullptr);
}
