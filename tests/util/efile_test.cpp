#include "util/efile.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <unistd.h>
#include <vector>

#include "test_support.h"
#include "util/emem.h"

namespace {

class EfileTest : public ::testing::Test {
protected:
    std::string path(const std::string& name = "file.ffb") const { return dir_.file(name); }

    // Every line efile_ReadLine gives for `content`, with a buffer of bufferSize.
    std::vector<std::string> readLines(const std::string& content, int32_t bufferSize = 1024)
    {
        writeWholeFile(path(), content);
        EFILE* file = efile_Open(path().c_str(), EFILE_READ | EFILE_SHARED);
        EXPECT_NE(file, nullptr);
        std::vector<std::string> lines;
        if (!file) {
            return lines;
        }
        std::vector<char> buffer(size_t(bufferSize), 'x');
        int32_t length;
        while ((length = efile_ReadLine(file, buffer.data(), bufferSize)) >= 0) {
            EXPECT_EQ(size_t(length), std::string(buffer.data()).size());
            lines.emplace_back(buffer.data());
        }
        EXPECT_NE(file->state & EFILE_STATE_AT_END, 0);
        EXPECT_EQ(efile_Close(file), 0);
        return lines;
    }

    TempDir dir_;
};

using Lines = std::vector<std::string>;

TEST_F(EfileTest, ReadLineSplitsOnLineFeedsAndDropsCarriageReturnsAndFormFeeds)
{
    struct Case {
        std::string content;
        Lines lines;
    } cases[] = {
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\ntwo\n", {"one", "two"}},
        {"last line without end", {"last line without end"}},
        {"a\n\nb", {"a", "", "b"}},
        {"in\rside\f\n", {"inside"}},
        {"", {}},
        {"\n", {""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readLines(c.content), c.lines) << "content: " << c.content;
    }
}

TEST_F(EfileTest, LongLineComesBackInPieces)
{
    const std::string longLine(1500, 'k');
    EXPECT_EQ(readLines(longLine + "\nend\n"), (Lines{std::string(1023, 'k'), std::string(477, 'k'), "end"}));
    // A piece that fills the buffer exactly leaves its line feed to the next call.
    EXPECT_EQ(readLines("abcdef\n", 4), (Lines{"abc", "def", ""}));
}

TEST_F(EfileTest, ReadLineBufferSizes)
{
    writeWholeFile(path(), "text\n");
    EFILE* file = efile_Open(path().c_str(), EFILE_READ);
    ASSERT_NE(file, nullptr);
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(efile_ReadLine(file, buffer, 1), 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'x');
    buffer[0] = 'x';
    EXPECT_EQ(efile_ReadLine(file, buffer, 0), -1);
    EXPECT_EQ(efile_ReadLine(file, buffer, -3), -1);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(file->position, 0);
    EXPECT_EQ(efile_Close(file), 0);
}

TEST_F(EfileTest, OpenNeedsNameAndAnAccessMode)
{
    writeWholeFile(path(), "x");
    EXPECT_EQ(efile_Open(nullptr, EFILE_READ), nullptr);
    EXPECT_EQ(efile_Open(path().c_str(), 0), nullptr);
    EXPECT_EQ(efile_Open(path().c_str(), EFILE_CREATE | EFILE_SHARED), nullptr);
    EXPECT_EQ(efile_Open(dir_.path().c_str(), EFILE_READ), nullptr); // a folder
}

TEST_F(EfileTest, MissingFileIsCreatedOnlyWithCreate)
{
    EXPECT_EQ(efile_Open(path().c_str(), EFILE_WRITE), nullptr);
    EXPECT_NE(access(path().c_str(), F_OK), 0);

    EFILE* file = efile_Open(path().c_str(), EFILE_WRITE | EFILE_CREATE);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size, 0);
    EXPECT_EQ(file->state, EFILE_STATE_OPEN | EFILE_STATE_AT_END);
    EXPECT_EQ(efile_Close(file), 0);
    EXPECT_EQ(readWholeFile(path()), "");
}

TEST_F(EfileTest, WritingKeepsTheRestOfAnExistingFile)
{
    writeWholeFile(path(), "0123456789\n");
    EFILE* file = efile_Open(path().c_str(), EFILE_WRITE | EFILE_CREATE);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size, 11);
    EXPECT_EQ(file->state & EFILE_STATE_AT_END, 0);
    EXPECT_EQ(efile_WriteLine(file, "ab"), 4);
    EXPECT_EQ(file->position, 4);
    EXPECT_EQ(file->size, 11);
    EXPECT_EQ(efile_Seek(file, 0, 2), 11);
    EXPECT_NE(file->state & EFILE_STATE_AT_END, 0);
    EXPECT_EQ(efile_Write(file, "XY", 2), 2);
    EXPECT_EQ(file->size, 13);
    EXPECT_EQ(efile_Write(file, "ignored", -4), 0);
    EXPECT_EQ(efile_Close(file), 0);
    EXPECT_EQ(readWholeFile(path()), "ab\r\n456789\nXY");
}

TEST_F(EfileTest, ReadAndSeekOnDisk)
{
    writeWholeFile(path(), "abcdefgh");
    EFILE* file = efile_Open(path().c_str(), EFILE_READ | EFILE_WRITE);
    ASSERT_NE(file, nullptr);
    char buffer[16] = {};
    EXPECT_EQ(efile_Seek(file, 3, 0), 3);
    EXPECT_EQ(efile_Read(file, buffer, 2), 2);
    EXPECT_STREQ(buffer, "de");
    EXPECT_EQ(efile_Seek(file, -1, 1), 4);
    EXPECT_EQ(efile_Read(file, buffer, 16), 4);
    EXPECT_EQ(std::string(buffer, 4), "efgh");
    EXPECT_EQ(file->position, 8);
    EXPECT_NE(file->state & EFILE_STATE_AT_END, 0);
    EXPECT_EQ(efile_Read(file, buffer, 16), 0);

    EXPECT_EQ(efile_Seek(file, -2, 2), 6);
    EXPECT_EQ(file->state & EFILE_STATE_AT_END, 0);
    EXPECT_EQ(efile_Seek(file, -20, 0), -1);
    EXPECT_EQ(efile_Seek(file, 0, 3), -1);
    EXPECT_EQ(file->position, 6);
    EXPECT_EQ(efile_Read(file, buffer, -1), -1);
    EXPECT_EQ(efile_Close(file), 0);
}

TEST_F(EfileTest, ExclusiveOpenKeepsOthersOutSharedOpensMix)
{
    writeWholeFile(path(), "settings\n");
    EFILE* reader = efile_Open(path().c_str(), EFILE_READ | EFILE_SHARED);
    ASSERT_NE(reader, nullptr);
    EFILE* secondReader = efile_Open(path().c_str(), EFILE_READ | EFILE_SHARED);
    EXPECT_NE(secondReader, nullptr);
    // The writer wants exclusive use; create must not fall back to wiping the file.
    EXPECT_EQ(efile_Open(path().c_str(), EFILE_WRITE | EFILE_CREATE), nullptr);
    EXPECT_EQ(readWholeFile(path()), "settings\n");
    EXPECT_EQ(efile_Close(reader), 0);
    EXPECT_EQ(efile_Close(secondReader), 0);

    EFILE* writer = efile_Open(path().c_str(), EFILE_WRITE | EFILE_CREATE);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(efile_Open(path().c_str(), EFILE_READ | EFILE_SHARED), nullptr);
    EXPECT_EQ(efile_Close(writer), 0);
}

TEST_F(EfileTest, StaticRecordIsOneSlot)
{
    writeWholeFile(path(), "x");
    const int32_t liveBefore = emem_GetLiveCount();
    EFILE* file = efile_Open(path().c_str(), EFILE_READ | EFILE_SHARED | EFILE_STATIC);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(emem_GetLiveCount(), liveBefore);
    EXPECT_EQ(file->state, EFILE_STATE_OPEN | EFILE_STATE_STATIC);
    EXPECT_EQ(efile_Open(path().c_str(), EFILE_READ | EFILE_SHARED | EFILE_STATIC), nullptr);
    EXPECT_EQ(efile_Open(nullptr, EFILE_MEMORY | EFILE_STATIC), nullptr);
    EXPECT_EQ(efile_Close(file), 0);
    EXPECT_EQ(file->state, 0);
    EXPECT_EQ(efile_Close(file), -1); // already closed: refused, not freed

    // A memory file holds the slot too, though it has no handle.
    EFILE* memory = efile_Open(nullptr, EFILE_MEMORY | EFILE_STATIC);
    ASSERT_EQ(memory, file);
    EXPECT_EQ(efile_Open(path().c_str(), EFILE_READ | EFILE_SHARED | EFILE_STATIC), nullptr);
    EXPECT_EQ(efile_Write(memory, "abc", 3), 3);
    EXPECT_EQ(efile_Close(memory), 0);
    EXPECT_EQ(emem_GetLiveCount(), liveBefore);
}

TEST_F(EfileTest, FailedOpenLeavesNoHandleOrRecord)
{
    writeWholeFile(path(), "x");
    const int32_t liveBefore = emem_GetLiveCount();
    {
        RefuseMemoryAfter refuse(0);
        EXPECT_EQ(efile_Open(path().c_str(), EFILE_READ), nullptr);
    }
    EXPECT_EQ(emem_GetLiveCount(), liveBefore);
    // The exclusive lock of the refused open is gone with its handle.
    EFILE* file = efile_Open(path().c_str(), EFILE_READ | EFILE_WRITE);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(efile_Close(file), 0);
}

TEST_F(EfileTest, FailedPlatformCloseIsReportedAndReleasesTheRecord)
{
    const int32_t liveBefore = emem_GetLiveCount();
    EFILE* file = efile_Open(path().c_str(), EFILE_WRITE | EFILE_CREATE);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(close(file->handle), 0); // the descriptor vanishes underneath
    EXPECT_EQ(efile_Close(file), -1);
    EXPECT_EQ(emem_GetLiveCount(), liveBefore);
}

TEST_F(EfileTest, FileOf2GiBOrMoreIsRefused)
{
    writeWholeFile(path(), "");
    ASSERT_EQ(truncate(path().c_str(), off_t(INT32_MAX) + 1), 0);
    EXPECT_EQ(efile_Open(path().c_str(), EFILE_READ), nullptr);
}

TEST(EfileArguments, NullAndClosedRecordsAreRefused)
{
    char buffer[8];
    EFILE closed = {};
    for (EFILE* file : {static_cast<EFILE*>(nullptr), &closed}) {
        EXPECT_EQ(efile_Read(file, buffer, 1), -1);
        EXPECT_EQ(efile_ReadLine(file, buffer, 8), -1);
        EXPECT_EQ(efile_Write(file, buffer, 1), -1);
        EXPECT_EQ(efile_WriteLine(file, "x"), -1);
        EXPECT_EQ(efile_Seek(file, 0, 0), -1);
        EXPECT_EQ(efile_SetBufferSize(file, 16), -1);
        EXPECT_EQ(efile_Close(file), -1);
    }
    EXPECT_EQ(closed.buffer, nullptr);

    EFILE* memory = efile_Open(nullptr, EFILE_MEMORY);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(efile_Read(memory, nullptr, 1), -1);
    EXPECT_EQ(efile_ReadLine(memory, nullptr, 8), -1);
    EXPECT_EQ(efile_Write(memory, nullptr, 1), -1);
    EXPECT_EQ(efile_WriteLine(memory, nullptr), -1);
    EXPECT_EQ(efile_SetBufferSize(memory, -1), -1);
    EXPECT_EQ(efile_Close(memory), 0);
}

TEST(EfileMemory, GrowsInStepsAndReadsOnlyItsOwnBytes)
{
    EFILE* file = efile_Open(nullptr, EFILE_MEMORY);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size, 0);
    EXPECT_EQ(file->state, EFILE_STATE_OPEN | EFILE_STATE_MEMORY | EFILE_STATE_AT_END);

    EXPECT_EQ(efile_Write(file, "0123456789", 10), 10);
    EXPECT_EQ(file->capacity, 512);
    const std::string big(600, 'b');
    EXPECT_EQ(efile_Write(file, big.data(), 600), 600);
    EXPECT_EQ(file->capacity, 1024);
    EXPECT_EQ(file->size, 610);

    EXPECT_EQ(efile_Seek(file, 0, 0), 0);
    std::vector<char> buffer(2000);
    EXPECT_EQ(efile_Read(file, buffer.data(), 2000), 610);
    EXPECT_EQ(std::string(buffer.data(), 10), "0123456789");
    EXPECT_EQ(file->position, 610);
    EXPECT_NE(file->state & EFILE_STATE_AT_END, 0);
    EXPECT_EQ(efile_Read(file, buffer.data(), 10), 0);
    EXPECT_EQ(efile_Close(file), 0);

    EFILE* fresh = efile_Open(nullptr, EFILE_MEMORY);
    const std::string exact(512, 'e');
    EXPECT_EQ(efile_Write(fresh, exact.data(), 512), 512);
    EXPECT_EQ(fresh->capacity, 512);
    EXPECT_EQ(efile_Close(fresh), 0);
}

TEST(EfileMemory, LinesRoundTrip)
{
    EFILE* file = efile_Open(nullptr, EFILE_MEMORY);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(efile_WriteLine(file, "FFB 1"), 7);
    EXPECT_EQ(efile_WriteLine(file, ""), 2);
    EXPECT_EQ(efile_Seek(file, 0, 0), 0);
    char line[32];
    EXPECT_EQ(efile_ReadLine(file, line, sizeof line), 5);
    EXPECT_STREQ(line, "FFB 1");
    EXPECT_EQ(efile_ReadLine(file, line, sizeof line), 0);
    EXPECT_EQ(efile_ReadLine(file, line, sizeof line), -1);
    EXPECT_EQ(efile_Close(file), 0);
}

TEST(EfileMemory, SeekReturnsThePositionAndClampsAtTheStart)
{
    EFILE* file = efile_Open(nullptr, EFILE_MEMORY);
    ASSERT_NE(file, nullptr);
    efile_Write(file, "abcdef", 6);
    EXPECT_EQ(efile_Seek(file, -2, 2), 4);
    EXPECT_EQ(file->state & EFILE_STATE_AT_END, 0);
    EXPECT_EQ(efile_Seek(file, 1, 1), 5);
    EXPECT_EQ(efile_Seek(file, -50, 1), 0);
    EXPECT_EQ(efile_Seek(file, 9, 0), 9);
    EXPECT_NE(file->state & EFILE_STATE_AT_END, 0);
    EXPECT_EQ(efile_Seek(file, 0, 7), -1);
    EXPECT_EQ(file->position, 9);

    // A write past the end leaves zero bytes in the gap.
    EXPECT_EQ(efile_Write(file, "z", 1), 1);
    EXPECT_EQ(file->size, 10);
    char buffer[10];
    efile_Seek(file, 0, 0);
    EXPECT_EQ(efile_Read(file, buffer, 10), 10);
    EXPECT_EQ(std::string(buffer, 10), std::string("abcdef\0\0\0z", 10));

    // Positions beyond 31 bits are refused, not wrapped.
    EXPECT_EQ(efile_Seek(file, INT32_MAX, 1), -1);
    EXPECT_EQ(efile_Seek(file, INT32_MAX - 2, 0), INT32_MAX - 2);
    EXPECT_EQ(efile_Write(file, "abcd", 4), -1);
    EXPECT_EQ(file->size, 10);
    EXPECT_EQ(efile_Close(file), 0);
}

TEST(EfileMemory, SetBufferSizeKeepsThePrefix)
{
    EFILE* file = efile_Open(nullptr, EFILE_MEMORY);
    ASSERT_NE(file, nullptr);
    efile_Write(file, "abcdef", 6);
    EXPECT_EQ(efile_SetBufferSize(file, 512), 0); // unchanged
    EXPECT_EQ(efile_SetBufferSize(file, 4), 0);
    EXPECT_EQ(file->capacity, 4);
    EXPECT_EQ(file->size, 4);
    EXPECT_EQ(efile_SetBufferSize(file, 8), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(file->buffer), 8), std::string("abcd\0\0\0\0", 8));

    {
        RefuseMemoryAfter refuse(0);
        EXPECT_EQ(efile_SetBufferSize(file, 64), -1);
        EXPECT_EQ(efile_Seek(file, 0, 2), 4);
        EXPECT_EQ(efile_Write(file, std::string(20, 'w').data(), 20), -1);
    }
    EXPECT_EQ(file->capacity, 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(file->buffer), 4), "abcd");

    EXPECT_EQ(efile_SetBufferSize(file, 0), 0);
    EXPECT_EQ(file->buffer, nullptr);
    EXPECT_EQ(file->size, 0);
    EXPECT_EQ(efile_Close(file), 0);
}

} // namespace
