#include "util/edirlist.h"

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "test_support.h"
#include "util/emem.h"

namespace {

using Names = std::vector<std::string>;

// Names first to last, checking the links, list fields and count on the way.
Names namesOf(const EDIRLIST* list)
{
    Names names;
    const EDIRLIST_ENTRY* previous = nullptr;
    for (const EDIRLIST_ENTRY* entry = list->first; entry; entry = entry->next) {
        EXPECT_EQ(entry->previous, previous);
        EXPECT_EQ(entry->list, list);
        names.emplace_back(entry->name);
        previous = entry;
    }
    EXPECT_EQ(list->last, previous);
    EXPECT_EQ(list->count, int32_t(names.size()));
    return names;
}

const EDIRLIST_ENTRY* findEntry(const EDIRLIST* list, const std::string& name)
{
    for (const EDIRLIST_ENTRY* entry = list->first; entry; entry = entry->next) {
        if (name == entry->name) {
            return entry;
        }
    }
    return nullptr;
}

class EdirlistTest : public ::testing::Test {
protected:
    void touch(const std::string& name, const std::string& content = "") { writeWholeFile(dir_.file(name), content); }
    EDIRLIST* list(const std::string& namePattern, uint32_t options)
    {
        return edirlist_Create(dir_.file(namePattern).c_str(), options);
    }
    TempDir dir_;
};

TEST_F(EdirlistTest, SortsByBytesOrWithoutCase)
{
    for (const char* name : {"b.ffb", "A.FFB", "a.ffb", "B.FFB", "notes.txt"}) {
        touch(name);
    }
    EDIRLIST* bytes = list("*.FFB", 0);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(namesOf(bytes), (Names{"A.FFB", "B.FFB", "a.ffb", "b.ffb"}));
    edirlist_Free(bytes);

    EDIRLIST* nocase = list("*.ffb", EDIRLIST_NOCASE);
    ASSERT_NE(nocase, nullptr);
    const Names names = namesOf(nocase);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(strcasecmp(names[0].c_str(), "a.ffb"), 0);
    EXPECT_EQ(strcasecmp(names[1].c_str(), "a.ffb"), 0);
    EXPECT_EQ(strcasecmp(names[2].c_str(), "b.ffb"), 0);
    EXPECT_EQ(strcasecmp(names[3].c_str(), "b.ffb"), 0);
    edirlist_Free(nocase);
}

TEST_F(EdirlistTest, DotEntriesAreDroppedUnlessParentIsAsked)
{
    touch("x");
    mkdir(dir_.file("sub").c_str(), 0755);
    EDIRLIST* plain = list("*", 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(namesOf(plain), (Names{"sub", "x"}));
    edirlist_Free(plain);

    EDIRLIST* parent = list("*", EDIRLIST_PARENT);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(namesOf(parent), (Names{"..", "sub", "x"}));
    EXPECT_NE(findEntry(parent, "..")->flags & EDIRLIST_DIRECTORY, 0u);
    edirlist_Free(parent);

    // Matches that are all dropped give an empty list, not null.
    EDIRLIST* onlyDots = list(".*", 0);
    ASSERT_NE(onlyDots, nullptr);
    EXPECT_EQ(onlyDots->count, 0);
    EXPECT_EQ(onlyDots->first, nullptr);
    edirlist_Free(onlyDots);
}

TEST_F(EdirlistTest, FullPathKeepsThePatternsFolder)
{
    touch("one.FFB");
    EDIRLIST* full = list("*.FFB", EDIRLIST_FULLPATH);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(namesOf(full), (Names{dir_.file("one.FFB")}));
    edirlist_Free(full);

    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    EDIRLIST* bare = edirlist_Create("*.FFB", EDIRLIST_FULLPATH | EDIRLIST_NOCASE);
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(namesOf(bare), (Names{"one.FFB"}));
    edirlist_Free(bare);

    // In the root folder the name keeps its single leading '/'.
    EDIRLIST* root = edirlist_Create("/tmp", EDIRLIST_FULLPATH);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(namesOf(root), (Names{"/tmp"}));
    edirlist_Free(root);
}

TEST_F(EdirlistTest, EntriesCarrySizeFlagsAndTimes)
{
    touch("plain.ffb", "12345");
    touch(".hidden.ffb");
    touch("locked.ffb");
    chmod(dir_.file("locked.ffb").c_str(), 0444);
    mkdir(dir_.file("folder.ffb").c_str(), 0755);
    touch("huge.ffb");
    ASSERT_EQ(truncate(dir_.file("huge.ffb").c_str(), off_t(5) << 30), 0);

    // Last write at 2021-03-04 05:06:07.089 UTC.
    const struct timespec times[2] = {{1614834367, 89000000}, {1614834367, 89000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir_.file("plain.ffb").c_str(), times, 0), 0);

    EDIRLIST* files = list("*.ffb", 0);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->count, 5);

    const EDIRLIST_ENTRY* plain = findEntry(files, "plain.ffb");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->size, 5u);
    EXPECT_EQ(plain->flags, EDIRLIST_NORMAL);
    const EDIRLIST_TIME expected = {4, 3, 2021, 5, 6, 7, 89};
    EXPECT_EQ(emem_Compare(&plain->written, &expected, sizeof expected), 0);
    EXPECT_EQ(emem_Compare(&plain->accessed, &expected, sizeof expected), 0);
    EXPECT_GE(plain->created.year, 2021);

    EXPECT_EQ(findEntry(files, ".hidden.ffb")->flags, EDIRLIST_HIDDEN);
    EXPECT_EQ(findEntry(files, "locked.ffb")->flags, EDIRLIST_READONLY);
    EXPECT_EQ(findEntry(files, "folder.ffb")->flags, EDIRLIST_DIRECTORY);
    EXPECT_EQ(findEntry(files, "huge.ffb")->size, 1u << 30); // low 32 bits of 5 GiB
    edirlist_Free(files);
}

TEST_F(EdirlistTest, RefusedPatternsAndNoMatchGiveNull)
{
    touch("a.ffb");
    const int32_t liveBefore = emem_GetLiveCount();
    EXPECT_EQ(edirlist_Create(nullptr, 0), nullptr);
    EXPECT_EQ(list("*.txt", 0), nullptr);
    EXPECT_EQ(list("missing/*.ffb", 0), nullptr);
    EXPECT_EQ(edirlist_Create(("/tmp/" + std::string(520, 'p')).c_str(), 0), nullptr);
    EXPECT_EQ(emem_GetLiveCount(), liveBefore);
}

TEST_F(EdirlistTest, RunningOutOfMemoryFreesEverything)
{
    for (const char* name : {"a.ffb", "b.ffb", "c.ffb"}) {
        touch(name);
    }
    const int32_t liveBefore = emem_GetLiveCount();
    for (int grants = 0; grants < 4; ++grants) { // list, then each entry
        RefuseMemoryAfter refuse(grants);
        EXPECT_EQ(list("*.ffb", 0), nullptr) << grants;
        EXPECT_EQ(emem_GetLiveCount(), liveBefore) << grants;
    }
}

TEST(EdirlistEntries, AddRemoveKeepOrderAndLinks)
{
    EDIRLIST* list = static_cast<EDIRLIST*>(emem_Alloc("_EDIRLIST", sizeof(EDIRLIST)));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(edirlist_AddEntry(nullptr, "x", 0), nullptr);
    EXPECT_EQ(edirlist_AddEntry(list, nullptr, 0), nullptr);

    EDIRLIST_ENTRY* middle = edirlist_AddEntry(list, "m", 0);
    EDIRLIST_ENTRY* last = edirlist_AddEntry(list, "z", 0);
    EDIRLIST_ENTRY* first = edirlist_AddEntry(list, "a", 0);
    EDIRLIST_ENTRY* twin = edirlist_AddEntry(list, "m", 0);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(namesOf(list), (Names{"a", "m", "m", "z"}));
    EXPECT_EQ(twin->next, middle); // an equal name goes before the existing one
    EXPECT_EQ(twin->size, 0u);
    EXPECT_EQ(twin->flags, 0u);

    edirlist_RemoveEntry(middle);
    edirlist_RemoveEntry(first);
    edirlist_RemoveEntry(nullptr);
    EXPECT_EQ(namesOf(list), (Names{"m", "z"}));
    EXPECT_EQ(list->first, twin);
    edirlist_RemoveEntry(last);
    edirlist_RemoveEntry(twin);
    EXPECT_EQ(namesOf(list), Names{});
    EXPECT_EQ(list->first, nullptr);

    edirlist_Free(list);
    edirlist_Free(nullptr);
}

TEST(EdirlistTime, ConvertsOrZeroes)
{
    const FS_SYSTEMTIME good = {2024, 12, 2, 31, 23, 59, 58, 999};
    EDIRLIST_TIME time;
    emem_Fill(&time, 0x77, sizeof time);
    edirlist_ConvertTime(&good, &time);
    const EDIRLIST_TIME expected = {31, 12, 2024, 23, 59, 58, uint8_t(999 & 0xFF)};
    EXPECT_EQ(emem_Compare(&time, &expected, sizeof time), 0);

    const FS_SYSTEMTIME failed = {};
    edirlist_ConvertTime(&failed, &time);
    const EDIRLIST_TIME zero = {};
    EXPECT_EQ(emem_Compare(&time, &zero, sizeof time), 0);

    edirlist_ConvertTime(nullptr, &time);
    edirlist_ConvertTime(&good, nullptr);
    EXPECT_EQ(emem_Compare(&time, &zero, sizeof time), 0);
}

} // namespace
