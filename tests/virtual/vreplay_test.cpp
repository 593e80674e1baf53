// Replay onto the simulated stick: the recording's forces move the stick's
// model the way the kernel's direction words say, and it comes back to rest.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "recording_support.h"
#include "virtual/vreplay.h"

namespace {

struct StickLine {
    double x;
    double y;
    bool rest;
};

struct Replayed {
    int32_t result = -1;
    std::string text;
    std::vector<StickLine> stick;
};

Replayed ReplaySimulated(const REC_RECORDING& recording)
{
    Replayed replayed;
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    FILE* err = std::tmpfile();
    replayed.result = vreplay_RunSimulated(&recording, out, err, nullptr);
    std::fclose(out);
    std::fclose(err);
    replayed.text = text;
    std::free(text);
    size_t at = 0;
    while ((at = replayed.text.find(" stick ", at)) != std::string::npos) {
        StickLine line{};
        EXPECT_EQ(std::sscanf(replayed.text.c_str() + at, " stick X %lf %% Y %lf", &line.x, &line.y), 2);
        const size_t end = replayed.text.find('\n', at);
        line.rest = replayed.text.substr(at, end - at).find("(at rest)") != std::string::npos;
        replayed.stick.push_back(line);
        at = end;
    }
    return replayed;
}

std::string Constant(int direction, int lengthMs, int level)
{
    return "\"type\":\"constant\",\"direction\":" + std::to_string(direction) +
           ",\"replay\":{\"length\":" + std::to_string(lengthMs) +
           "},\"constant\":{\"level\":" + std::to_string(level) + "}";
}

} // namespace

// linux/input.h: 0x4000 is left, 0xC000 right, 0x0000 down, 0x8000 up; the
// simulated stick's +X is right and +Y back (down).
TEST(ReplaySimulatedTest, PushesMoveTheStickTheWayTheDirectionSaysThenItRests)
{
    struct Case {
        int direction;
        int xSign;
        int ySign;
    };
    for (const Case& c : {Case{0xC000, 1, 0}, Case{0x8000, 0, -1}}) {
        SCOPED_TRACE(c.direction);
        const REC_RECORDING recording = HandRecording(
            {UploadLine(0, 0, Constant(c.direction, 300, 16384)), EventLine(10, "play", "\"id\":0,\"count\":1"),
             EventLine(300, "stop", "\"id\":0"), EventLine(320, "erase", "\"id\":0")});
        const Replayed replayed = ReplaySimulated(recording);
        EXPECT_EQ(replayed.result, 0);
        ASSERT_GE(replayed.stick.size(), 2u) << replayed.text;
        double furthestX = 0, furthestY = 0;
        for (const StickLine& line : replayed.stick) {
            if (std::abs(line.x) > std::abs(furthestX)) furthestX = line.x;
            if (std::abs(line.y) > std::abs(furthestY)) furthestY = line.y;
        }
        // A half-strength push takes the stick well off centre on its axis only.
        EXPECT_GT(furthestX * c.xSign, c.xSign != 0 ? 5.0 : -0.5) << replayed.text;
        EXPECT_GT(furthestY * c.ySign, c.ySign != 0 ? 5.0 : -0.5) << replayed.text;
        const StickLine& last = replayed.stick.back();
        EXPECT_TRUE(last.rest) << replayed.text;
        EXPECT_LT(std::abs(last.x) + std::abs(last.y), 1.0) << replayed.text;
    }
}

TEST(ReplaySimulatedTest, RefusedRequestsAndEmptySlotsMoveNothing)
{
    // The recorded device refused the upload, so the play found nothing there.
    const REC_RECORDING recording = HandRecording(
        {"{\"us\":0,\"event\":\"upload\",\"id\":0,\"result\":-22,\"effect\":{" + Constant(0xC000, 300, 32767) + "}}",
         EventLine(10, "play", "\"id\":0,\"count\":1"), EventLine(20, "play", "\"id\":3,\"count\":1")});
    const Replayed replayed = ReplaySimulated(recording);
    EXPECT_EQ(replayed.result, 0);
    EXPECT_TRUE(replayed.stick.empty()) << replayed.text;
    EXPECT_EQ(replayed.text.find("upload"), std::string::npos) << replayed.text;
    EXPECT_EQ(replayed.text.find("play"), std::string::npos) << replayed.text;
}
