// Conditions of every kind (spring, damper, inertia, friction) uploaded
// straight to the PID stick with EVIOCSFF: the kernel's PID driver hands the
// stick one Set Condition report per axis. force_model's force for the
// uploaded record must equal the force worked out by hand, and the force the
// stick itself would push with, read from the decoded report in the PID
// class's units (coefficients -10000..10000 per 10000 of input, saturations
// and dead band 0..10000 of full).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

#include "force/force_model.h"
#include "pid_stick.h"

namespace {

// The stick's reading of one decoded Set Condition report: input d (of -1..1
// travel, per second, per second squared) against the centre, dead band,
// coefficient and saturation of the side it lies on; friction pushes a
// constant coefficient against the motion.
float StickForce(const PID_REPORT& r, float input, bool friction)
{
    const float d = friction ? input : input - r["center"] / 10000.0f;
    const float band = r["dead_band"] / 10000.0f;
    float force = 0.0f;
    float limit = 0.0f;
    if (d > band) {
        force = -r["positive_coefficient"] / 10000.0f * (friction ? 1.0f : d - band);
        limit = r["positive_saturation"] / 10000.0f;
    } else if (d < -band) {
        force = -r["negative_coefficient"] / 10000.0f * (friction ? -1.0f : d + band);
        limit = r["negative_saturation"] / 10000.0f;
    }
    return force < -limit ? -limit : (force > limit ? limit : force);
}

class KernelCondition : public ::testing::Test {
protected:
    static void TearDownTestSuite() { pid_stick_Unplug(); }

    void SetUp() override
    {
        stick = pid_stick_Get();
        ASSERT_NE(stick, nullptr);
        pid_stick_SetCapacity(stick, 16);
        fd = open(stick->event_node.c_str(), O_RDWR);
        ASSERT_GE(fd, 0) << stick->event_node;
        pid_stick_Settle(stick);
        pid_stick_Clear(stick);
    }
    void TearDown() override
    {
        if (fd >= 0) close(fd);
    }

    PID_STICK* stick = nullptr;
    int fd = -1;
};

TEST_F(KernelCondition, EveryKindPushesAsModelledAndAsTheStickReadsIt)
{
    // Coefficients 0x7FFF = 1, 0x4000 = 0.5, 0x2000 = 0.25; saturation 0xFFFF
    // = no limit, 0x8000 = 0.5; dead band 0x1999 = 0.1 of the travel.
    struct Case {
        const char* what;
        uint16_t type;
        int pidType;
        ff_condition_effect x, y; // right/left saturation, right/left coefficient, dead band, centre
        FORCE_STICK motion;
        float fx, fy; // by hand
    };
    const Case cases[] = {
        // X: -0.5 * (0.6 - 0.1); Y: 1 * 0.9 pulls back, limited to 0.5.
        {"spring",
         FF_SPRING,
         PID_TYPE_SPRING,
         {0xFFFF, 0xFFFF, 0x4000, 0x4000, 0x1999, 0},
         {0xFFFF, 0x8000, 0x7FFF, 0x7FFF, 0, 0},
         {{0.6f, -0.9f}, {3.0f, 3.0f}, {3.0f, 3.0f}},
         -0.25f,
         0.5f},
        // X: -0.25 * 2; Y: -0.5 * -1.
        {"damper",
         FF_DAMPER,
         PID_TYPE_DAMPER,
         {0xFFFF, 0xFFFF, 0x2000, 0x2000, 0, 0},
         {0xFFFF, 0xFFFF, 0x4000, 0x4000, 0, 0},
         {{0.9f, 0.9f}, {2.0f, -1.0f}, {0, 0}},
         -0.5f,
         0.5f},
        // X: -1 * 0.3; Y: centre 0.25, -0.5 * (0.75 - 0.25).
        {"inertia",
         FF_INERTIA,
         PID_TYPE_INERTIA,
         {0xFFFF, 0xFFFF, 0x7FFF, 0x7FFF, 0, 0},
         {0xFFFF, 0xFFFF, 0x4000, 0x4000, 0, 0x2000},
         {{0.9f, 0.9f}, {1.0f, 1.0f}, {0.3f, 0.75f}},
         -0.3f,
         -0.25f},
        // X: 0.375 against a motion to the right; Y: 0.125 against one up.
        {"friction",
         FF_FRICTION,
         PID_TYPE_FRICTION,
         {0xFFFF, 0xFFFF, 0x3000, 0x3000, 0, 0},
         {0xFFFF, 0xFFFF, 0x1000, 0x1000, 0, 0},
         {{0.9f, 0.9f}, {0.2f, -5.0f}, {0, 0}},
         -0.375f,
         0.125f},
    };
    for (const Case& c : cases) {
        ff_effect effect{};
        effect.type = c.type;
        effect.id = -1;
        effect.u.condition[0] = c.x;
        effect.u.condition[1] = c.y;
        pid_stick_Clear(stick);
        ASSERT_EQ(ioctl(fd, EVIOCSFF, &effect), 0) << c.what << ": errno " << errno;
        pid_stick_Settle(stick);
        std::vector<PID_REPORT> reports = pid_stick_Reports(stick);
        std::map<int, PID_REPORT> axis;
        for (const PID_REPORT& r : pid_stick_Named(reports, "Set Condition")) axis[r["axis"]] = r;
        std::vector<PID_REPORT> set = pid_stick_Named(reports, "Set Effect");
        ASSERT_FALSE(set.empty()) << c.what;
        EXPECT_EQ(set.back()["type"], c.pidType) << c.what;
        ASSERT_EQ(axis.size(), 2u) << c.what;

        FORCE_PUSH push{};
        EXPECT_EQ(force_Evaluate(&effect, 0xFFFF, 1, 0, &c.motion, &push), FORCE_PLAYING) << c.what;
        EXPECT_NEAR(push.x, c.fx, 1e-3f) << c.what << " by hand";
        EXPECT_NEAR(push.y, c.fy, 1e-3f) << c.what << " by hand";
        // The stick reads inputs per axis the same way the model does.
        const bool friction = c.type == FF_FRICTION;
        const int motion = c.type == FF_SPRING ? 0 : (c.type == FF_INERTIA ? 2 : 1);
        const float* input[3] = {c.motion.position, c.motion.velocity, c.motion.acceleration};
        EXPECT_NEAR(push.x, StickForce(axis[0], input[motion][0], friction), 1e-3f)
            << c.what << " as the stick reads X";
        EXPECT_NEAR(push.y, StickForce(axis[1], input[motion][1], friction), 1e-3f)
            << c.what << " as the stick reads Y";
        EXPECT_EQ(ioctl(fd, EVIOCRMFF, effect.id), 0) << c.what;
    }
}

} // namespace
