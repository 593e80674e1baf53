// Shared helpers of the feedback tests: a scratch directory and whole-file
// reading and writing.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#include "feedback/ffb_settings.h"

// A fresh directory per test, removed with its files afterwards.
class FfbScratch : public ::testing::Test {
protected:
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, null-terminated char buffer
    // rather than the string's c_str.
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "ffb_test_XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        ASSERT_NE(mkdtemp(buffer.data()), nullptr);
        // The name is read back from the buffer after mkdtemp filled in the X's.
        dir_ = buffer.data();
        // Settings are reset at both ends, so every test starts and ends on the defaults.
        ffb_SetDefaults();
    }

    void TearDown() override
    {
        // Permissions are restored first, so files or directories a test made unreadable or
        // unwritable can still be removed. The command's result is ignored.
        std::string command = "chmod -R u+rwx '" + dir_ + "' && rm -rf '" + dir_ + "'";
        (void)std::system(command.c_str());
        ffb_SetDefaults();
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    static void WriteBytes(const std::string& path, const std::string& bytes)
    {
        // trunc replaces any earlier content, and binary keeps bytes exactly as given.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    static std::string ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // If the file cannot be opened, the stream fails and the result is an empty string.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Names in the scratch directory, "." and ".." left out.
    std::vector<std::string> Listing() const
    {
        std::vector<std::string> names;
        // An unopenable directory gives an empty list. Names come in readdir order, unsorted.
        if (DIR* dir = opendir(dir_.c_str())) {
            while (dirent* entry = readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    names.push_back(entry->d_name);
            }
            closedir(dir);
        }
        return names;
    }

    std::string dir_;
};

// Compares the two records byte for byte over their whole size.
inline bool ffbTest_SameSettings(const FEEDBACK_SETTINGS& a, const FEEDBACK_SETTINGS& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
