// The file list and the directory search in a temporary folder: prefixes,
// patterns, hidden files and folders passed over, the sort by name alone.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sender/file_list.h"
#include "tests/sender_platform/test_support.h"

namespace {

// Checks how the file list is built and how a folder is searched, first apart and then together.
// Patterns go through find_first and find_next, each match is handed to add_file with its pattern,
// and sort_list orders the entries in the global file_list, counted by file_count. Tests therefore
// count on starting with an empty list. SearchTest adds a temporary tree of its own to the base
// fixture. File sizes double as markers that show whether an entry stayed whole while it was
// moved.
struct PrefixCase {
    const char* pattern;
    const char* dir;
};

// Slash and backslash count alike, and the last of either ends the prefix: a\b/c gives a\b/. A
// colon matters when there is no separator, and then it is the first one: a:b:c gives a:, but
// x:dir/f* gives x:dir/.
const PrefixCase prefix_cases[] = {
    {"A:*.PRG", "A:"},
    {"C:\\WORK\\*.*", "C:\\WORK\\"},
    {"*.PRG", ""},
    {"GAME.PRG", ""},
    {"dir/sub/*.o", "dir/sub/"},
    {"/abs/path/x?", "/abs/path/"},
    {"a\\b/c", "a\\b/"},
    {"a/b\\c", "a/b\\"},
    {"a:b:c", "a:"},
    {"x:dir/f*", "x:dir/"},
};

class PrefixTest : public PlatformTest, public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(PrefixTest, PrefixRunsToTheLastSeparatorElseTheFirstColon)
{
    // Index 0 holds only if the list is empty when the test starts.
    uint32_t index = add_file(GetParam().pattern, "NAME.EXT", 1234);
    EXPECT_EQ(index, 0u);
    EXPECT_STREQ(file_list[0].dir, GetParam().dir);
    EXPECT_STREQ(file_list[0].name, "NAME.EXT");
    EXPECT_EQ(file_list[0].size, 1234u);
}

INSTANTIATE_TEST_SUITE_P(Table, PrefixTest, ::testing::ValuesIn(prefix_cases));

std::vector<std::string> listed()
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < file_count; i++)
        names.push_back(std::string(file_list[i].dir) + file_list[i].name);
    return names;
}

TEST_F(PlatformTest, SortIsByNameAloneAndKeepsEntriesWhole)
{
    add_file("B", "B", 2);
    // By full path x/A would come after B; it sorts first because the name A is compared and the
    // folder is not.
    add_file("x/A", "A", 1);
    add_file("C", "C", 3);
    sort_list();
    EXPECT_EQ(listed(), (std::vector<std::string>{"x/A", "B", "C"}));
    EXPECT_EQ(file_list[0].size, 1u);
    EXPECT_EQ(file_list[2].size, 3u);
    free_list();
    EXPECT_EQ(file_count, 0u);

    // Two folders interleave; bytes compare as unsigned, so \xe9 comes after z.
    const char* names[] = {"b2", "a1", "zz", "\xe9t\xe9", "B0", "a1", "c3", "b1"};
    // Odd entries go to one/ and even ones to two\, with the index as size, so the size's parity
    // later tells which folder an entry must still have.
    for (int i = 0; i < 8; i++)
        add_file(i % 2 ? "one/*" : "two\\*", names[i], uint32_t(i));
    sort_list();
    std::vector<std::string> sorted;
    for (uint32_t i = 0; i < file_count; i++)
        sorted.push_back(file_list[i].name);
    EXPECT_EQ(sorted, (std::vector<std::string>{"B0", "a1", "a1", "b1", "b2", "c3", "zz", "\xe9t\xe9"}));
    for (uint32_t i = 0; i < file_count; i++) {
        bool from_one = strcmp(file_list[i].dir, "one/") == 0;
        EXPECT_EQ(from_one, file_list[i].size % 2 == 1) << file_list[i].name;
    }
}

TEST_F(PlatformTest, ManyFilesAndLongPathsHaveNoLimit)
{
    std::string long_dir = std::string(200, 'd') + "/";
    // Added from 999 down to 0, so the sort has to reverse the list. Three padded digits make name
    // order equal to number order: entry 7 must be F007.PRG with size 7.
    for (int i = 999; i >= 0; i--) {
        char name[16];
        snprintf(name, sizeof name, "F%03d.PRG", i);
        add_file((long_dir + "*.PRG").c_str(), name, uint32_t(i));
    }
    ASSERT_EQ(file_count, 1000u);
    sort_list();
    for (uint32_t i = 0; i < file_count; i++) {
        char name[16];
        snprintf(name, sizeof name, "F%03u.PRG", i);
        ASSERT_STREQ(file_list[i].name, name);
        ASSERT_EQ(file_list[i].size, i);
        ASSERT_EQ(file_list[i].dir, long_dir);
    }
}

// A folder with files, a hidden file, a sub-folder and a link, searched by patterns.
class SearchTest : public PlatformTest {
  protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        root = make_temp_dir();
        ASSERT_FALSE(root.empty());
        write_file(root + "/GAME.PRG", 1500);
        write_file(root + "/TOOL.PRG", 0);
        write_file(root + "/README", 7);
        write_file(root + "/a.b.c", 3);
        write_file(root + "/.hidden.PRG", 5);
        write_file(root + "/x.PRG1", 4);
        // The name fits *.PRG, so a search can leave it out only because it is a folder.
        mkdir((root + "/DIR.PRG").c_str(), 0755);
        write_file(root + "/DIR.PRG/INNER.PRG", 9);
        // The relative target is resolved from the link's own folder. Searches must report the
        // size of GAME.PRG, 1500, and pass over the dangling link below.
        symlink("GAME.PRG", (root + "/LINK.PRG").c_str());
        symlink("nowhere", (root + "/DEAD.PRG").c_str());
    }
    void TearDown() override
    {
        remove_tree(root);
        PlatformTest::TearDown();
    }
    // Every match of a pattern, sorted, with its size.
    std::vector<std::string> search(const std::string& pattern)
    {
        std::vector<std::string> found;
        FindData data;
        // Zero means a match is in data; the first other value ends the search. The handle must be
        // null by then, also when find_first itself found nothing. Folder order is not fixed,
        // hence the sort.
        for (int r = find_first(pattern.c_str(), &data); r == 0; r = find_next(&data)) {
            found.push_back(data.name + "=" + std::to_string(data.size));
        }
        EXPECT_EQ(data.handle, nullptr);
        std::sort(found.begin(), found.end());
        return found;
    }
    std::string root;
};

TEST_F(SearchTest, PatternsFindRegularFilesThatAreNotHidden)
{
    struct Case {
        const char* pattern;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"*.PRG", {"GAME.PRG=1500", "LINK.PRG=1500", "TOOL.PRG=0"}},
        {"*.*", {"GAME.PRG=1500", "LINK.PRG=1500", "README=7", "TOOL.PRG=0", "a.b.c=3", "x.PRG1=4"}},
        {"*", {"GAME.PRG=1500", "LINK.PRG=1500", "README=7", "TOOL.PRG=0", "a.b.c=3", "x.PRG1=4"}},
        {"????.PRG", {"GAME.PRG=1500", "LINK.PRG=1500", "TOOL.PRG=0"}},
        {"?.PRG?", {"x.PRG1=4"}},
        {"README.*", {"README=7"}},
        {"R*.*", {"README=7"}},
        {"a.*", {"a.b.c=3"}},
        {"GAME.PRG", {"GAME.PRG=1500"}},
        {"game.prg", {}},
        {"*.prg", {}},
        {"DIR.PRG", {}},
        {"DIR.PRG/*.*", {"INNER.PRG=9"}},
        {"DIR.PRG\\*", {"INNER.PRG=9"}},
        {"missing/*.*", {}},
        {".hidden.PRG", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(search(root + "/" + c.pattern), c.found);
    }
    EXPECT_EQ(search(root + "/"), std::vector<std::string>{});
}

TEST_F(SearchTest, PatternWithoutFolderSearchesTheCurrentOne)
{
    // With a null buffer getcwd allocates the string, which is freed below. The working folder
    // belongs to the whole process, so it is restored before the result is checked.
    char* here = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(root.c_str()), 0);
    std::vector<std::string> found = search("T*");
    ASSERT_EQ(chdir(here), 0);
    free(here);
    EXPECT_EQ(found, (std::vector<std::string>{"TOOL.PRG=0"}));
}

TEST_F(SearchTest, MatchesOfTwoFoldersMakeOneSortedList)
{
    std::string other = make_temp_dir();
    write_file(other + "/B.PRG", 2);
    write_file(other + "/ZED.PRG", 2);
    for (const std::string& pattern : {root + "/*.PRG", other + "/*.PRG"}) {
        FindData data;
        for (int r = find_first(pattern.c_str(), &data); r == 0; r = find_next(&data)) {
            // The match is a bare name; the folder comes from the prefix of the pattern, so the
            // pattern must be passed along.
            add_file(pattern.c_str(), data.name.c_str(), data.size);
        }
    }
    sort_list();
    // B.PRG and ZED.PRG of one folder enclose the three of the other, so the expected order does
    // not depend on the random folder names.
    EXPECT_EQ(listed(), (std::vector<std::string>{other + "/B.PRG", root + "/GAME.PRG", root + "/LINK.PRG",
                                                  root + "/TOOL.PRG", other + "/ZED.PRG"}));
    remove_tree(other);
}

TEST(NameMatches, WildcardsAndTheAnyExtensionRule)
{
    EXPECT_TRUE(name_matches("*.*", "NODOT"));
    EXPECT_TRUE(name_matches("*.*", "a.b"));
    EXPECT_TRUE(name_matches("A*B", "AxxB"));
    EXPECT_TRUE(name_matches("A*B", "AB"));
    EXPECT_FALSE(name_matches("A*B", "AxxBx"));
    EXPECT_TRUE(name_matches("*x*y*", "1x2x3y4"));
    EXPECT_FALSE(name_matches("?", ""));
    EXPECT_FALSE(name_matches("??", "a"));
    // A final .* also fits a name that ends where the dot would be, but not one that goes on with
    // another letter, as NOT does. In *.PRG the dot must be there.
    EXPECT_TRUE(name_matches("NO.*", "NO"));
    EXPECT_FALSE(name_matches("NO.*", "NOT"));
    EXPECT_FALSE(name_matches("*.PRG", "PRG"));
}

} // namespace
