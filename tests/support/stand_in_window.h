// A bare top-level window of the headless backend standing in for the main
// window, for tests of the parts that hang controls on it (control
// factories, status bar, pages). Call after headless_Reset, which forgets
// the class again.
#pragma once

#include "app/app_state.h"
#include "platform/win/win.h"

inline LRESULT test_PlainProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    return win_DefWindowProc(window, message, wParam, lParam);
}

// Registers the stand-in class with proc, creates the window width x height
// at (0, 0) and makes it the program's main window. Null on failure.
inline HWND test_StandInMainWindow(int32_t width, int32_t height, WNDPROC proc = test_PlainProc)
{
    if (win_RegisterClass("STANDINCLASS", proc, nullptr, 0) != 0) return nullptr;
    HWND window = win_CreateWindow(0, "STANDINCLASS", "main", WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr, 0,
                                   win_GetInstance(), nullptr);
    if (window != nullptr) app_SetMainWindow(window);
    return window;
}
