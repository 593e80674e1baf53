// Shared by the window-layer tests: a window procedure that records what
// it receives, and a registered class using it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/win.h"

struct ReceivedMessage {
    HWND window;
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
    NMHDR notify;           // a copy for WM_NOTIFY
    int32_t tabSelection;   // the notifier's TCM_GETCURSEL during WM_NOTIFY
    std::string createName; // CREATESTRUCT name during WM_CREATE
    void* createParams;
};

// Everything the recording procedure received, oldest first.
extern std::vector<ReceivedMessage> g_received;

// What the recording procedure does besides recording (null: nothing).
// Return true when it handled the message (the procedure then returns 0)
// or false for the default procedure.
extern bool (*g_reaction)(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

LRESULT RecordingProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// Registers "TESTCLASS" with RecordingProc and icon "A" (once per reset)
// and clears the records.
void RegisterTestClass();

// The received messages of one kind, in order.
std::vector<ReceivedMessage> Received(uint32_t message);

// A top-level window of the test class, client size width x height.
HWND MakeTopLevel(int32_t width, int32_t height);
