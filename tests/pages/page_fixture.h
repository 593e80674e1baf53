// A fixture for the page tests: a bare main window of 800 x 580 on the
// headless backend (so the page area is (5, 32, 790, 482)), whose
// procedure hands every command to the three pages that take commands, and
// fake joysticks behind the device layer and the feedback settings.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/frame.h"
#include "feedback/ffb_playback.h"
#include "feedback/ffb_settings.h"
#include "fakes/fake_dinput.h"
#include "joy/ejoy_effect.h"
#include "joy/ejoy_info.h"
#include "platform/win/win.h"
#include "platform/win/win_headless.h"

// A cell as the layout computed it: the control's rectangle grown by its
// inset of 1 on every side.
struct CELL {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    bool operator==(const CELL& other) const
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};
std::ostream& operator<<(std::ostream& out, const CELL& cell);

class PageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds an attached fake joystick with every object and 16 buttons;
    // returns its device number.
    int32_t AddStick(const char* instanceName, const char* productName, int32_t forceFeedback);
    // Starts the device layer and the feedback settings on the devices added
    // so far (the default device becomes current).
    void StartDevices();

    HWND Control(intptr_t id) const { return headless_FindChild(main_, id); }
    int32_t Click(intptr_t id) const { return headless_Click(Control(id)); }
    std::string Text(intptr_t id) const { return headless_Text(Control(id)); }
    int32_t Position(intptr_t id) const { return headless_TrackbarPos(Control(id)); }
    int32_t Drag(intptr_t id, int32_t position) const { return headless_SetTrackbarPos(Control(id), position); }
    int32_t Checked(intptr_t id) const { return headless_Check(Control(id)) == static_cast<int32_t>(BST_CHECKED); }
    int32_t Enabled(intptr_t id) const { return win_IsWindowEnabled(Control(id)); }
    CELL CellOf(HWND control) const;
    CELL CellOf(intptr_t id) const { return CellOf(Control(id)); }

    // The SetParameters calls the device received since the last
    // fake_ClearCalls whose type-specific record is typeSize bytes (a ramp,
    // a periodic, a constant force, two conditions), oldest first.
    static std::vector<const FAKE_CALL*> SentParameters(uint32_t typeSize);

    static FEEDBACK_SETTING& Entry(int32_t index) { return ffb_GetSettings()->entry[index]; }

    HWND main_ = nullptr;
};

// Destroys every page that may still be built (each destroy does nothing
// for a page that is not).
void page_TestDestroyAllPages(void);
