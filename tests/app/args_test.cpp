// Splitting the command line into words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_args.h"

namespace {

std::vector<std::string> Split(const char* line, int32_t* countOut = nullptr)
{
    std::vector<char> words(APP_ARGS_WORD_BYTES, 'x');
    std::vector<char*> pointers(APP_ARGS_MAX_WORDS, nullptr);
    const int32_t count = app_ParseArgs(line, words.data(), pointers.data());
    if (countOut != nullptr) *countOut = count;
    std::vector<std::string> result;
    for (int32_t i = 0; i < count; i++) result.emplace_back(pointers[i]);
    return result;
}

struct SplitCase {
    const char* line;
    std::vector<std::string> words;
};

TEST(ParseArgs, SplitsByBlanksAndQuotes)
{
    const SplitCase cases[] = {
        {"", {}},
        {" \t\r\n\v\f ", {}},
        {"-a", {"-a"}},
        {"  -h   /a\tx ", {"-h", "/a", "x"}},
        {"\"-a\"", {"-a"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {}},
        {"\"\" -h", {"-h"}},
        {"\"a\tb\" c", {"a\tb", "c"}},
        {"- /", {"-", "/"}},
        {"\"open quote -a", {"open quote -a"}},
        {"\xC3\xA9\xA0x", {"\xC3\xA9\xA0x"}}, // bytes above 0x7F are never blanks
    };
    for (const SplitCase& c : cases) EXPECT_EQ(Split(c.line), c.words) << "line: [" << c.line << "]";
}

TEST(ParseArgs, NullArgumentsGiveNoWord)
{
    char words[APP_ARGS_WORD_BYTES];
    char* pointers[APP_ARGS_MAX_WORDS];
    EXPECT_EQ(app_ParseArgs(nullptr, words, pointers), 0);
    EXPECT_EQ(app_ParseArgs("-a", nullptr, pointers), 0);
    EXPECT_EQ(app_ParseArgs("-a", words, nullptr), 0);

    words[0] = 'x';
    EXPECT_EQ(app_ParseArgs("   ", words, pointers), 0);
    EXPECT_EQ(words[0], '\0');
}

TEST(ParseArgs, MoreThanFiftyWordsAreCutAtTheFiftieth)
{
    std::string line;
    for (int i = 0; i < 60; i++) {
        // Appended piece by piece: "w" + std::to_string(i) trips GCC 12's
        // -Wrestrict false positive at -O3.
        line += 'w';
        line += std::to_string(i);
        line += ' ';
    }
    int32_t count = 0;
    const std::vector<std::string> words = Split(line.c_str(), &count);
    ASSERT_EQ(count, APP_ARGS_MAX_WORDS);
    EXPECT_EQ(words.front(), "w0");
    EXPECT_EQ(words.back(), "w49");
}

TEST(ParseArgs, WordTextBeyondTheBufferIsCutAndStaysTerminated)
{
    // Exactly-sized buffers with guards behind them, to see any overrun.
    constexpr char kGuard = '\x5A';
    std::vector<char> words(APP_ARGS_WORD_BYTES + 16, kGuard);
    std::vector<char*> pointers(APP_ARGS_MAX_WORDS + 4, nullptr);

    const std::string longWord(3000, 'q');
    const std::string line = "-a " + longWord + " -h";
    const int32_t count = app_ParseArgs(line.c_str(), words.data(), pointers.data());

    ASSERT_EQ(count, 2);
    EXPECT_STREQ(pointers[0], "-a");
    const std::string cut(pointers[1]);
    EXPECT_EQ(cut, std::string(APP_ARGS_WORD_BYTES - 4, 'q')); // "-a\0" + terminator
    EXPECT_EQ(pointers[2], nullptr);
    for (size_t i = APP_ARGS_WORD_BYTES; i < words.size(); i++)
        ASSERT_EQ(words[i], kGuard) << "written past the word buffer at " << i;
}

TEST(ParseArgs, ManyShortWordsFillTheBufferWithoutOverrun)
{
    // 40 words of 29 characters need 1200 bytes: 34 fit whole, the 35th is cut.
    std::string line;
    for (int i = 0; i < 40; i++) line += std::string(29, static_cast<char>('a' + i % 26)) + " ";
    std::vector<char> words(APP_ARGS_WORD_BYTES + 8, '#');
    std::vector<char*> pointers(APP_ARGS_MAX_WORDS, nullptr);
    const int32_t count = app_ParseArgs(line.c_str(), words.data(), pointers.data());

    ASSERT_EQ(count, 35);
    EXPECT_EQ(std::string(pointers[33]).size(), 29u);
    EXPECT_EQ(std::string(pointers[34]).size(), static_cast<size_t>(APP_ARGS_WORD_BYTES - 34 * 30 - 1));
    for (size_t i = APP_ARGS_WORD_BYTES; i < words.size(); i++) ASSERT_EQ(words[i], '#');
}

} // namespace
