// A fixture that starts the whole main window on the headless backend with
// fake joysticks, in a temporary current directory and settings directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "pages/pages.h"
#include "app/app_main.h"
#include "app/app_state.h"
#include "app/page.h"
#include "fakes/fake_dinput.h"
#include "platform/win/win.h"
#include "platform/win/win_headless.h"
#include "util/emem.h"

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless_Reset();
        app_ResetState();
        app_ForgetClass();
        app_SetCurrentPage(PAGES_FILES);
        app_SetConsoleMode(0);
        ASSERT_EQ(fake_Install(), 0);

        char pattern[] = "/tmp/stickwise-app-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        work_ = root_ + "/work";
        config_ = root_ + "/config";
        std::filesystem::create_directories(work_);
        std::filesystem::create_directories(config_);
        oldCwd_ = std::filesystem::current_path();
        std::filesystem::current_path(work_);
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
            hadOldConfig_ = true;
            oldConfig_ = old;
        }
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        app_SetInstance(win_GetInstance());
    }

    void TearDown() override
    {
        headless_Reset(); // a window still open is destroyed here
        app_ResetState();
        std::filesystem::current_path(oldCwd_);
        if (hadOldConfig_)
            setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // Adds an attached fake joystick; returns its device number.
    int32_t AddStick(const char* instanceName, const char* productName, int32_t forceFeedback)
    {
        FAKE_DEVICE_DESC desc = fake_DefaultDesc();
        desc.instanceName = instanceName;
        desc.productName = productName;
        desc.forceFeedback = forceFeedback;
        return fake_AddDevice(&desc);
    }

    HWND Start()
    {
        main_ = app_CreateMainWindow();
        return main_;
    }

    // Starts with one force-feedback stick, so the Force Feedback page's
    // controls are enabled.
    HWND StartWithStick()
    {
        AddStick("Stick 1", "Rumbler", 1);
        return Start();
    }

    HWND Control(intptr_t id) const { return headless_FindChild(main_, id); }
    int32_t Click(intptr_t id) const { return headless_Click(Control(id)); }
    HWND Tab() const { return headless_FindChildByClass(main_, WC_TABCONTROL, 0); }
    HWND Status() const { return headless_FindChildByClass(main_, WC_STATUSBAR, 0); }
    int32_t SelectTab(int32_t index) const { return headless_SelectTab(Tab(), index); }
    bool MainAlive() const { return win_IsWindow(main_) != 0; }

    // Toggles the Force switch on the Force Feedback page, then comes back
    // to the File/Joysticks page: a change of the settings as a user makes it.
    // Needs a force-feedback stick (StartWithStick).
    void ToggleForceSwitch()
    {
        ASSERT_EQ(SelectTab(PAGES_FORCE_FEEDBACK), 0);
        ASSERT_EQ(Click(302), 0);
        ASSERT_EQ(SelectTab(PAGES_FILES), 0);
    }

    std::vector<HEADLESS_MESSAGE_BOX> Boxes() const
    {
        std::vector<HEADLESS_MESSAGE_BOX> boxes(static_cast<size_t>(headless_MessageBoxCount()));
        for (size_t i = 0; i < boxes.size(); i++) headless_MessageBoxAt(static_cast<int32_t>(i), &boxes[i]);
        return boxes;
    }

    std::string IniPath() const { return config_ + "/stickwise/stickwise.ini"; }

    static void WriteText(const std::string& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

    static std::string ReadText(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // A settings file that sets FORCE off at half scale.
    static std::string HalfForceFile() { return "VERSION 1\r\nFORCE 0 0.5\r\n"; }

    std::string root_;
    std::string work_;
    std::string config_;
    std::filesystem::path oldCwd_;
    std::string oldConfig_;
    bool hadOldConfig_ = false;
    HWND main_ = nullptr;
};
