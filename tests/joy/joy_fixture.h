// Shared fixture of the device-layer tests: the fake backend installed,
// reporting on, and a check that every block, device and effect made during
// a test is gone after shutdown.
#pragma once

#include <gtest/gtest.h>

#include "fakes/fake_dinput.h"
#include "joy/ejoy_effect.h"
#include "joy/ejoy_info.h"
#include "joy/ejoy_kinds.h"
#include "joy/ejoy_result.h"
#include "util/emem.h"

class JoyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fake_Install(), 0);
        ejoy_InfoSetInputCreate(fake_DirectInputCreate);
        ejoy_SetReporting(1);
        liveBlocks_ = emem_GetLiveCount();
        liveDevices_ = fake_LiveDevices();
        liveEffects_ = fake_LiveEffects();
    }

    void TearDown() override
    {
        ejoy_InfoShutdown();
        ejoy_InfoSetInputCreate(nullptr);
        EXPECT_EQ(emem_GetLiveCount(), liveBlocks_) << "blocks left behind";
        EXPECT_EQ(fake_LiveDevices(), liveDevices_) << "device objects not released";
        EXPECT_EQ(fake_LiveEffects(), liveEffects_) << "effect objects not released";
    }

    static int32_t AddStick(const char* name, int32_t attached, int32_t forceFeedback,
                            uint32_t objects = FAKE_OBJECTS_ALL)
    {
        FAKE_DEVICE_DESC desc = fake_DefaultDesc();
        desc.instanceName = name;
        desc.productName = name;
        desc.attached = attached;
        desc.forceFeedback = forceFeedback;
        desc.objects = objects;
        desc.buttons = 32;
        return fake_AddDevice(&desc);
    }

    // One attached force-feedback stick, the layer started, calls cleared.
    EJOY_INFO* StartWithFeedbackStick()
    {
        stick_ = AddStick("FF Stick", 1, 1);
        if (ejoy_InfoInit(nullptr, nullptr) != 0) {
            return nullptr;
        }
        fake_ClearCalls();
        return ejoy_InfoCurrent();
    }

    int32_t stick_ = -1;

private:
    int32_t liveBlocks_ = 0;
    int32_t liveDevices_ = 0;
    int32_t liveEffects_ = 0;
};
