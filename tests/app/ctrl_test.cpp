// Control factories and the device label.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/stand_in_window.h"
#include "app/app_state.h"
#include "app/ctrl.h"
#include "app/frame.h"
#include "platform/win/win.h"
#include "platform/win/win_headless.h"

namespace {

class CtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless_Reset();
        parent_ = test_StandInMainWindow(800, 600);
        ASSERT_NE(parent_, nullptr);
        font_ = win_CreateFont(16, 12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "courier");
        app_SetFonts(font_, nullptr);
        cell_ = {nullptr, 10, 10, 100, 20, 0};
    }

    void TearDown() override
    {
        app_SetMainWindow(nullptr);
        app_SetFonts(nullptr, nullptr);
        headless_Reset();
    }

    RECT RectOf(HWND window)
    {
        RECT rect = {};
        win_GetWindowRect(window, &rect);
        RECT parentRect = {};
        win_GetWindowRect(parent_, &parentRect);
        return {rect.left - parentRect.left, rect.top - parentRect.top, rect.right - parentRect.left,
                rect.bottom - parentRect.top};
    }

    HWND parent_ = nullptr;
    HFONT font_ = nullptr;
    CTRL cell_ = {};
};

struct FactoryCase {
    const char* name;
    int32_t (*make)(CTRL* ctrl);
    const char* className;
    uint32_t style;
    uint32_t exStyle;
    int32_t id;
    bool hasFont;
};

const FactoryCase kFactories[] = {
    {"label", [](CTRL* c) { return ctrl_CreateLabel(c, "Label", 104); }, "STATIC", 0x50000000, WS_EX_STATICEDGE, 104,
     true},
    {"centred label", [](CTRL* c) { return ctrl_CreateCenteredLabel(c, "Mid"); }, "STATIC", 0x50000001,
     WS_EX_STATICEDGE, -1, true},
    {"check box", [](CTRL* c) { return ctrl_CreateCheckBox(c, "On", 301, 5); }, "BUTTON", 0x50000003, WS_EX_STATICEDGE,
     301, true},
    {"button", [](CTRL* c) { return ctrl_CreateButton(c, "Open", 101); }, "BUTTON", 0x50000000, 0, 101, true},
    {"edit", [](CTRL* c) { return ctrl_CreateEdit(c, "0.5", 410); }, "EDIT", 0x50002000, WS_EX_CLIENTEDGE, 410, true},
    {"list box", [](CTRL* c) { return ctrl_CreateListBox(c, 105); }, "LISTBOX", 0x50200101, WS_EX_CLIENTEDGE, 105,
     true},
    {"horizontal trackbar", [](CTRL* c) { return ctrl_CreateTrackbar(c, 1, 320, 0, 200, 100, 10); },
     "msctls_trackbar32", 0x50000001, WS_EX_CLIENTEDGE, 320, false},
    {"vertical trackbar", [](CTRL* c) { return ctrl_CreateTrackbar(c, 0, 321, 0, 200, 100, 10); }, "msctls_trackbar32",
     0x50000003, WS_EX_CLIENTEDGE, 321, false},
};

TEST_F(CtrlTest, FactoriesCreateOnePixelInsideTheCellWithClassStyleIdAndFont)
{
    for (const FactoryCase& f : kFactories) {
        SCOPED_TRACE(f.name);
        CTRL ctrl = cell_;
        ASSERT_EQ(f.make(&ctrl), 0);
        ASSERT_TRUE(win_IsWindow(ctrl.window));
        EXPECT_EQ(ctrl.inset, 1);
        EXPECT_EQ(win_GetParent(ctrl.window), parent_);

        const RECT rect = RectOf(ctrl.window);
        EXPECT_EQ(rect.left, 11);
        EXPECT_EQ(rect.top, 11);
        EXPECT_EQ(rect.right - rect.left, 98);
        EXPECT_EQ(rect.bottom - rect.top, 18);

        char className[64] = "";
        win_GetClassName(ctrl.window, className, sizeof(className));
        EXPECT_STREQ(className, f.className);
        EXPECT_EQ(static_cast<uint32_t>(win_GetWindowLong(ctrl.window, GWL_STYLE)), f.style);
        EXPECT_EQ(static_cast<uint32_t>(win_GetWindowLong(ctrl.window, GWL_EXSTYLE)), f.exStyle);
        EXPECT_EQ(win_GetWindowLong(ctrl.window, GWL_ID), f.id);
        const HFONT font = reinterpret_cast<HFONT>(win_SendMessage(ctrl.window, WM_GETFONT, 0, 0));
        if (f.hasFont)
            EXPECT_EQ(font, font_);
        else
            EXPECT_NE(font, font_);
        ctrl_Destroy(&ctrl);
        EXPECT_EQ(ctrl.window, nullptr);
    }
}

TEST_F(CtrlTest, TextsStatesAndTrackbarSettingsArrive)
{
    CTRL edit = cell_;
    ASSERT_EQ(ctrl_CreateEdit(&edit, "0.75", 410), 0);
    char text[32] = "";
    win_GetWindowText(edit.window, text, sizeof(text));
    EXPECT_STREQ(text, "0.75");

    CTRL on = cell_;
    CTRL off = cell_;
    ASSERT_EQ(ctrl_CreateCheckBox(&on, "On", 301, 7), 0);
    ASSERT_EQ(ctrl_CreateCheckBox(&off, "Off", 302, 0), 0);
    EXPECT_EQ(win_SendMessage(on.window, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
    EXPECT_EQ(win_SendMessage(off.window, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));

    // -100..100 travels packed as 0x0064FF9C and unpacks to signed bounds.
    EXPECT_EQ(win_MakeLong(-100, 100), 0x0064FF9Cu);
    CTRL slider = cell_;
    ASSERT_EQ(ctrl_CreateTrackbar(&slider, 1, 330, -100, 100, -40, 10), 0);
    EXPECT_EQ(win_SendMessage(slider.window, TBM_GETRANGEMIN, 0, 0), -100);
    EXPECT_EQ(win_SendMessage(slider.window, TBM_GETRANGEMAX, 0, 0), 100);
    EXPECT_EQ(win_SendMessage(slider.window, TBM_GETPOS, 0, 0), -40);
}

TEST_F(CtrlTest, MovePutsTheControlBackIntoItsNewCell)
{
    CTRL ctrl = cell_;
    ASSERT_EQ(ctrl_CreateButton(&ctrl, "Save", 102), 0);
    ctrl.x = 200;
    ctrl.y = 50;
    ctrl.width = 60;
    ctrl.height = 30;
    ctrl_Move(&ctrl);
    const RECT rect = RectOf(ctrl.window);
    EXPECT_EQ(rect.left, 201);
    EXPECT_EQ(rect.top, 51);
    EXPECT_EQ(rect.right - rect.left, 58);
    EXPECT_EQ(rect.bottom - rect.top, 28);
}

TEST_F(CtrlTest, NullRecordsAndTextsAreRefused)
{
    CTRL ctrl = cell_;
    EXPECT_EQ(ctrl_CreateLabel(nullptr, "x", 1), -1);
    EXPECT_EQ(ctrl_CreateLabel(&ctrl, nullptr, 1), -1);
    EXPECT_EQ(ctrl_CreateCenteredLabel(&ctrl, nullptr), -1);
    EXPECT_EQ(ctrl_CreateCheckBox(&ctrl, nullptr, 1, 1), -1);
    EXPECT_EQ(ctrl_CreateButton(&ctrl, nullptr, 1), -1);
    EXPECT_EQ(ctrl_CreateEdit(&ctrl, nullptr, 1), -1);
    EXPECT_EQ(ctrl_CreateListBox(nullptr, 1), -1);
    EXPECT_EQ(ctrl_CreateTrackbar(nullptr, 1, 1, 0, 1, 0, 1), -1);
    EXPECT_EQ(ctrl.window, nullptr);
    EXPECT_EQ(ctrl.inset, 0);
    ctrl_Destroy(nullptr);
    ctrl_Move(nullptr);
    ctrl_Move(&ctrl); // no window: nothing to move
    ctrl_Destroy(&ctrl);

    // Without a main window there is no parent: nothing is made.
    app_SetMainWindow(nullptr);
    EXPECT_EQ(ctrl_CreateButton(&ctrl, "Open", 101), -1);
    EXPECT_EQ(ctrl.window, nullptr);
}

TEST(DeviceLabel, FormatsBothNamesOrEmpty)
{
    char instanceName[EJOY_NAME_MAX + 1];
    char productName[EJOY_NAME_MAX + 1];
    std::memset(instanceName, 'i', EJOY_NAME_MAX);
    std::memset(productName, 'p', EJOY_NAME_MAX);
    instanceName[EJOY_NAME_MAX] = '\0';
    productName[EJOY_NAME_MAX] = '\0';
    EJOY_INFO device = {};
    device.instanceName = instanceName;
    device.productName = productName;

    char label[APP_DEVICE_LABEL_SIZE];
    ASSERT_EQ(app_DeviceLabel(&device, label), 0);
    EXPECT_EQ(std::string(label), std::string(instanceName) + " : " + productName);

    device.instanceName = const_cast<char*>("Stick 1");
    device.productName = const_cast<char*>("Sidewinder");
    ASSERT_EQ(app_DeviceLabel(&device, label), 0);
    EXPECT_STREQ(label, "Stick 1 : Sidewinder");

    ASSERT_EQ(app_DeviceLabel(nullptr, label), 0);
    EXPECT_STREQ(label, "");
    EXPECT_EQ(app_DeviceLabel(&device, nullptr), -1);
}

} // namespace
