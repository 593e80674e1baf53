// Shared helpers of the util tests: a temporary folder, whole-file access and
// an allocator that refuses memory on demand.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "util/emem.h"

// A fresh folder under /tmp, removed with everything in it at the end.
class TempDir {
public:
    TempDir()
    {
        char templ[] = "/tmp/stickwise-util-XXXXXX";
        const char* made = mkdtemp(templ);
        path_ = made ? made : "";
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void writeWholeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Installs an allocator over the heap that grants `grants` more allocations
// and refuses every later one; the standard heap comes back at scope end.
class RefuseMemoryAfter {
public:
    explicit RefuseMemoryAfter(int grants)
    {
        remaining() = grants;
        const EMEM_ALLOCATOR refusing = {allocate, nullptr, std::free};
        emem_SetAllocator(&refusing);
    }
    ~RefuseMemoryAfter() { emem_SetAllocator(nullptr); }
    RefuseMemoryAfter(const RefuseMemoryAfter&) = delete;
    RefuseMemoryAfter& operator=(const RefuseMemoryAfter&) = delete;

private:
    static int& remaining()
    {
        static int count = 0;
        return count;
    }
    static void* allocate(size_t amount)
    {
        if (remaining() <= 0) {
            return nullptr;
        }
        --remaining();
        return std::malloc(amount);
    }
};
