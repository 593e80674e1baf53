// The motion check's judgement of what a push did, on moves worked out by
// hand (thousandths of the axis's half range; a push to the positive side
// should move the stick up the axis), and a node that cannot be checked.
#include <gtest/gtest.h>

#include <memory>

#include "diagnose/motion.h"
#include "diagnose/motion_node.h"

namespace {

TEST(Motion, ClassifiesTheTwoPushes)
{
    struct Case {
        int32_t plus, minus, verdict;
    };
    const Case cases[] = {
        {400, -400, MOTION_AS_TOLD},  {400, 0, MOTION_AS_TOLD}, // one side against a stop
        {-400, 400, MOTION_INVERTED}, {0, 380, MOTION_INVERTED},
        {0, 0, MOTION_DID_NOT_MOVE},  {29, -29, MOTION_DID_NOT_MOVE},  // under the threshold: noise
        {30, -30, MOTION_AS_TOLD},    {300, 300, MOTION_DID_NOT_MOVE}, // both the same way: the forces did not move it
    };
    for (const Case& c : cases) EXPECT_EQ(motion_Classify(c.plus, c.minus), c.verdict) << c.plus << " " << c.minus;
}

TEST(Motion, GainAndSpringFindings)
{
    EXPECT_EQ(motion_GainIgnored(400, 200), 0); // half the gain, half the move
    EXPECT_EQ(motion_GainIgnored(400, 390), 1);
    EXPECT_EQ(motion_GainIgnored(-400, -340), 1); // 85 %: no clear difference
    EXPECT_EQ(motion_GainIgnored(-400, -300), 0);
    EXPECT_EQ(motion_SpringDead(400, 130), 0);
    EXPECT_EQ(motion_SpringDead(400, 400), 1);
}

TEST(Motion, NodeThatCannotBeOpenedIsNotChecked)
{
    auto result = std::make_unique<MOTION_RESULT>();
    EXPECT_EQ(motion_RunNode(
                  "/nonexistent/event9", [](int32_t) { return 0; }, nullptr, result.get()),
              -1);
    EXPECT_EQ(result->checkable, 0);
    EXPECT_NE(std::string(result->reason).find("cannot be opened"), std::string::npos) << result->reason;
    EXPECT_EQ(motion_RunNode(
                  "", [](int32_t) { return 0; }, nullptr, result.get()),
              -1);
    EXPECT_STREQ(result->reason, "cannot be checked: the stick has no event node");
}

} // namespace
