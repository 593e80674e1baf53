// --diff: fftest's real recording against a copy edited by hand (the sine's
// period and magnitude changed, the play of slot 1 left out, a gain added).
// The expected lines are written from those edits.
#include "virtual/rdiff.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "recording_support.h"

namespace {

REC_RECORDING ReadData(const char* name)
{
    REC_RECORDING recording;
    char error[REC_ERROR_BYTES] = "";
    EXPECT_EQ(rec_ReadFile(TestData(name).c_str(), &recording, error), 0) << error;
    return recording;
}

std::string Diff(const REC_RECORDING& a, const REC_RECORDING& b, int32_t* count)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    *count = rdiff_Run(&a, &b, out);
    std::fclose(out);
    std::string result = text;
    std::free(text);
    return result;
}

TEST(Rdiff, EditsOfARealRecordingAreNamed)
{
    const REC_RECORDING a = ReadData("fftest.jsonl");
    const REC_RECORDING b = ReadData("fftest-edited.jsonl");
    int32_t count = 0;
    EXPECT_EQ(Diff(a, b, &count),
              "~   0.240980  upload slot 0 (periodic): period 10 ms -> period 100 ms; magnitude 32767 (100 %) -> "
              "magnitude 16384 (50 %)\n"
              "-   0.285481  play slot 1, 1 time(s)\n"
              "+   0.300000  gain 65535\n"
              "26 events alike, 1 changed, 1 only in A, 1 only in B\n");
    EXPECT_EQ(count, 3);

    EXPECT_EQ(Diff(a, a, &count), "28 events alike, 0 changed, 0 only in A, 0 only in B\n");
    EXPECT_EQ(count, 0);
}

TEST(Rdiff, EventsLineUpBySlotAndKindNotByTime)
{
    // B uploads into slot 1 first and plays twice as often; the times differ throughout.
    const std::string rumble = "\"type\":\"rumble\",\"replay\":{\"length\":100},\"rumble\":{\"strong_magnitude\":1}";
    const REC_RECORDING a =
        HandRecording({UploadLine(0, 0, rumble), UploadLine(1, 1, rumble), EventLine(2, "play", "\"id\":0,\"count\":1"),
                       EventLine(3, "stop", "\"id\":0")});
    const REC_RECORDING b = HandRecording(
        {UploadLine(1, 50, rumble), UploadLine(0, 51, rumble), EventLine(52, "play", "\"id\":0,\"count\":2"),
         EventLine(53, "stop", "\"id\":0"), EventLine(54, "autocenter", "\"value\":0")});
    int32_t count = 0;
    EXPECT_EQ(Diff(a, b, &count), "-   0.000000  upload slot 0  rumble: strong 1 (0 %), weak 0 (0 %); direction 0x0000 "
                                  "(0 deg, down); length 100 ms, delay 0 ms; trigger button 0, interval 0 ms\n"
                                  "+   0.051000  upload slot 0  rumble: strong 1 (0 %), weak 0 (0 %); direction 0x0000 "
                                  "(0 deg, down); length 100 ms, delay 0 ms; trigger button 0, interval 0 ms\n"
                                  "~   0.002000  play slot 0: play slot 0, 1 time(s) -> play slot 0, 2 time(s)\n"
                                  "+   0.054000  autocenter 0\n"
                                  "2 events alike, 1 changed, 1 only in A, 2 only in B\n");
    EXPECT_EQ(count, 4);
}

TEST(Rdiff, ATwinsInputIsNotComparedOnlyItsForces)
{
    const std::string rumble = "\"type\":\"rumble\",\"replay\":{\"length\":100},\"rumble\":{\"strong_magnitude\":1}";
    const REC_RECORDING a = HandRecording({EventLine(1, "input", "\"type\":3,\"code\":0,\"value\":5"),
                                           UploadLine(0, 2, rumble), EventLine(3, "play", "\"id\":0,\"count\":1")});
    const REC_RECORDING b = HandRecording({UploadLine(0, 2, rumble), EventLine(3, "play", "\"id\":0,\"count\":1"),
                                           EventLine(4, "input", "\"type\":1,\"code\":288,\"value\":1")});
    int32_t count = 0;
    EXPECT_EQ(Diff(a, b, &count), "2 events alike, 0 changed, 0 only in A, 0 only in B\n");
    EXPECT_EQ(count, 0);
}

} // namespace
