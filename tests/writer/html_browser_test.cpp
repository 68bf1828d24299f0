// The page of --html as a real browser builds it: Chromium, headless, loads
// pages made from the bundled example, a cc65 build and a program with hostile
// names and texts; the test reads the DOM it built (--dump-dom) and a
// screenshot. Links lead to ids of the page, every label has its
// cross-references as the --xref table counts them, the memory map has a shape
// for every range in the colour of its type, the source lines read as the
// source file, hostile text shows as text and no script runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::string chromium_binary()
{
    std::string found = find_on_path("chromium");
    if (found.empty() && file_exists("/usr/bin/chromium"))
        found = "/usr/bin/chromium";
    return found;
}

// Runs the browser headless on a file:// page with the given extra arguments,
// in a profile of its own; the DOM on standard output with --dump-dom.
RunResult browse(const std::string& page, const std::vector<std::string>& extra)
{
    TempDir profile;
    std::vector<std::string> args = {"90",
                                     chromium_binary(),
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile.path.string()};
    if (geteuid() == 0)
        args.push_back("--no-sandbox"); // the sandbox refuses to start as root
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(page.empty() ? "about:blank" : "file://" + page);
    return run_program(find_on_path("timeout"), args, profile.path.string());
}

// Text with the page's entities read back.
std::string decode_entities(std::string text)
{
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", "\xC2\xA0"}, {"&amp;", "&"}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [entity, character] : entities) {
            size_t length = std::strlen(entity);
            if (text.compare(i, length, entity) == 0) {
                out += character;
                i += length;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += text[i++];
    }
    return out;
}

// The text of markup without its tags, entities read back.
std::string text_of(const std::string& markup)
{
    return decode_entities(std::regex_replace(markup, std::regex("<[^>]*>"), ""));
}

// The markup between the opening tag that contains opening and its closing tag close.
std::string element(const std::string& dom, const std::string& opening, const std::string& close)
{
    size_t start = dom.find(opening);
    if (start == std::string::npos)
        return "";
    start = dom.find('>', start) + 1;
    size_t end = dom.find(close, start);
    return end == std::string::npos ? "" : dom.substr(start, end - start);
}

// The --xref table read back: the number of references of each address.
std::map<unsigned, unsigned> xref_counts(const std::string& table)
{
    std::map<unsigned, unsigned> counts;
    unsigned current = 0;
    std::regex name_line("^\\S+\\s+\\$([0-9a-f]{4})  .*");
    std::smatch match;
    size_t at = 0;
    while (at < table.size()) {
        size_t end = table.find('\n', at);
        std::string line = table.substr(at, end - at);
        at = end == std::string::npos ? table.size() : end + 1;
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] != ' ' && std::regex_match(line, match, name_line)) {
            current = unsigned(std::stoul(match[1].str(), nullptr, 16));
            counts[current] = 0;
        } else if (line[0] == ' ') {
            ++counts[current];
        }
    }
    return counts;
}

// The colour class the map gives a range keyword.
std::string class_of_keyword(const std::string& keyword)
{
    if (keyword == "c")
        return "m-code";
    if (keyword[0] == 's' && keyword != "skip")
        return "m-text";
    if (keyword == "b" || keyword == "b$" || keyword == "b%")
        return "m-bytes";
    if (keyword == "w$")
        return "m-words";
    if (keyword == "skip" || keyword == "?")
        return "m-skip";
    return "m-table";
}

// One range of the map as the DOM holds it.
struct MapRange {
    unsigned start;
    unsigned end;
    std::string keyword;
    std::string link; // the id it leads to, "" for none
    std::set<std::string> classes;
    unsigned covered;     // bytes of its rects
    bool in_order = true; // each rect starts where the one before it ended
};

std::vector<MapRange> map_ranges(const std::string& dom)
{
    std::string map = element(dom, "<svg id=\"memory-map\"", "</svg>");
    std::vector<MapRange> ranges;
    std::regex group("<(a class=\"range\" href=\"#([^\"]+)\"|g class=\"range\")><title>\\$([0-9a-f]{4})-\\$([0-9a-f]{4}) "
                     "([^:<]+): [a-z]+</title><path class=\"([^\"]+)\" d=\"([^\"]+)\"(/>|></path>)</(a|g)>");
    std::regex rect("M(\\d+) (\\d+)h(\\d+)v1h-(\\d+)z");
    for (auto it = std::sregex_iterator(map.begin(), map.end(), group); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        MapRange range{unsigned(std::stoul(m[3].str(), nullptr, 16)), unsigned(std::stoul(m[4].str(), nullptr, 16)),
                       decode_entities(m[5].str()), m[2].str(), {}, 0};
        range.classes.insert(m[6].str());
        std::string rects = m[7].str();
        unsigned next = range.start;
        for (auto r = std::sregex_iterator(rects.begin(), rects.end(), rect); r != std::sregex_iterator(); ++r) {
            unsigned x = unsigned(std::stoul((*r)[1].str()));
            unsigned y = unsigned(std::stoul((*r)[2].str()));
            unsigned width = unsigned(std::stoul((*r)[3].str()));
            range.in_order = range.in_order && y * 256 + x == next && x + width <= 256 && (*r)[4].str() == (*r)[3].str();
            next = y * 256 + x + width;
            range.covered += width;
        }
        ranges.push_back(range);
    }
    return ranges;
}

// A page made by kavo in dir, loaded in the browser, with the outputs beside it.
struct LoadedPage {
    std::string dom;
    std::string source; // NAME.a
    std::string xref;   // NAME.xref
    std::string screenshot;
};

LoadedPage load_page(const TempDir& dir, const std::string& name, const std::vector<std::string>& kavo_args)
{
    LoadedPage page;
    std::vector<std::string> args = kavo_args;
    args.push_back("--html");
    args.push_back("--xref");
    RunResult run = run_program(KAVO_BINARY, args, dir.path.string(), {"SOURCE_DATE_EPOCH=1700000000"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::string html = dir.file(name + ".html");
    page.source = read_file(dir.file(name + ".a"));
    page.xref = read_file(dir.file(name + ".xref"));
    RunResult dump = browse(html, {"--dump-dom"});
    EXPECT_EQ(dump.exit_code, 0) << dump.err;
    page.dom = dump.out;
    page.screenshot = dir.file(name + ".png");
    RunResult shot = browse(html, {"--window-size=1100,1400", "--screenshot=" + page.screenshot});
    EXPECT_EQ(shot.exit_code, 0) << shot.err;
    return page;
}

// The checks every page passes; load and end give the program's bytes.
void check_page(const LoadedPage& page, unsigned load, unsigned end)
{
    const std::string& dom = page.dom;
    ASSERT_NE(dom.find("<pre id=\"source\">"), std::string::npos) << dom.substr(0, 2000);

    // Every link leads to an id of the page; nothing comes from elsewhere.
    std::set<std::string> ids;
    std::regex id("\\sid=\"([^\"]+)\"");
    for (auto it = std::sregex_iterator(dom.begin(), dom.end(), id); it != std::sregex_iterator(); ++it)
        EXPECT_TRUE(ids.insert((*it)[1].str()).second) << "id twice: " << (*it)[1].str();
    std::regex href("href=\"([^\"]*)\"");
    size_t links = 0;
    for (auto it = std::sregex_iterator(dom.begin(), dom.end(), href); it != std::sregex_iterator(); ++it) {
        std::string target = (*it)[1].str();
        ASSERT_FALSE(target.empty());
        EXPECT_EQ(target[0], '#') << target;
        EXPECT_TRUE(ids.count(target.substr(1))) << "no target for " << target;
        ++links;
    }
    EXPECT_GT(links, 10u);
    EXPECT_EQ(dom.find(" src="), std::string::npos);
    EXPECT_EQ(dom.find("<script"), std::string::npos);
    EXPECT_EQ(dom.find("<link"), std::string::npos);

    // Every name has its cross-references, as many as the table counts.
    std::map<unsigned, unsigned> counts = xref_counts(page.xref);
    ASSERT_FALSE(counts.empty());
    for (const auto& [address, count] : counts) {
        char anchor[32];
        std::snprintf(anchor, sizeof anchor, "id=\"a%04x\"", address);
        size_t at = dom.find(anchor);
        ASSERT_NE(at, std::string::npos) << anchor;
        size_t block = dom.find("<span class=\"x\">", at);
        ASSERT_NE(block, std::string::npos) << anchor;
        EXPECT_EQ(dom.find("class=\"d\"", at + 1) < block, false) << "no references under " << anchor;
        size_t block_end = dom.find("</span>", block);
        std::string refs = dom.substr(block, block_end - block);
        if (count > 1) {
            EXPECT_EQ(refs.find(std::to_string(count) + " references: "), 16u) << anchor << refs;
        }
        size_t shown = 0;
        for (size_t p = refs.find("<a href="); p != std::string::npos; p = refs.find("<a href=", p + 1))
            ++shown;
        EXPECT_EQ(shown, count) << anchor;
        if (count == 0) {
            EXPECT_NE(refs.find("no references"), std::string::npos);
        }
    }

    // The source lines, without the blocks of references, are the source file.
    std::string source = element(dom, "<pre id=\"source\"", "</pre>");
    source = std::regex_replace(source, std::regex("<span class=\"x\"[^>]*>.*?</span>"), "");
    EXPECT_EQ(text_of(source), page.source);

    // The map: a shape for every range, in its colour, the ranges one after another over the program.
    std::vector<MapRange> ranges = map_ranges(dom);
    ASSERT_FALSE(ranges.empty());
    unsigned next = load;
    for (const MapRange& range : ranges) {
        EXPECT_EQ(range.start, next) << range.keyword;
        EXPECT_EQ(range.classes, std::set<std::string>{class_of_keyword(range.keyword)}) << range.keyword;
        EXPECT_EQ(range.covered, range.end - range.start + 1);
        EXPECT_TRUE(range.in_order);
        if (!range.link.empty()) {
            EXPECT_TRUE(ids.count(range.link));
        }
        next = range.end + 1;
    }
    EXPECT_EQ(next, end);

    // The screenshot shows a page: far more than the browser's picture of an empty one.
    std::string shot = read_file(page.screenshot);
    ASSERT_GT(shot.size(), 8u);
    EXPECT_EQ(shot.substr(1, 3), "PNG");
    TempDir blank_dir;
    std::string blank = blank_dir.file("blank.png");
    browse("", {"--window-size=1100,1400", "--screenshot=" + blank});
    EXPECT_GT(shot.size(), 4 * std::max<size_t>(read_file(blank).size(), 1000)) << shot.size();
}

class HtmlBrowser : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (chromium_binary().empty())
            skip_test_binary("chromium missing: install the Debian package chromium");
        if (find_on_path("timeout").empty())
            skip_test_binary("timeout missing: install the Debian package coreutils");
    }
};

TEST_F(HtmlBrowser, BundledExample)
{
    TempDir dir;
    for (const char* name : {"demo.prg", "demo.ct", "demo.sym"})
        fs::copy_file(fs::path(KIT_SOURCE_DIR) / "examples" / name, dir.path / name);
    LoadedPage page = load_page(dir, "demo", {"-ydemo.sym", "demo.prg", "--listing"});
    check_page(page, 0xC000, 0xC000 + unsigned(read_file(dir.file("demo.prg")).size()) - 2);
    // A subroutine of the symbol file with its callers in the index, and a table.
    EXPECT_NE(page.dom.find("<a href=\"#affd2\">CHROUT</a> <span class=\"c\">4 callers</span>"), std::string::npos);
    EXPECT_NE(page.dom.find(" w: table</title>"), std::string::npos);
    EXPECT_EQ(page.dom.find("class=\"area\""), std::string::npos); // no platform, no I/O or ROM on the map
    if (const char* keep = std::getenv("KAVO_PAGE_SCREENSHOT"))
        fs::copy_file(page.screenshot, keep, fs::copy_options::overwrite_existing);
}

TEST_F(HtmlBrowser, Cc65Build)
{
    std::string cl65 = find_on_path("cl65");
    if (cl65.empty())
        GTEST_SKIP() << "cl65 missing: install the Debian package cc65";
    TempDir dir;
    dir.write_text("hello.c", "#include <stdio.h>\n#include <string.h>\n"
                              "static const char* const words[] = {\"one & two\", \"<three>\"};\n"
                              "int main(void) { unsigned i; for (i = 0; i < 2; ++i) puts(words[i]);\n"
                              "  return strlen(words[0]); }\n");
    RunResult build = run_program(cl65, {"-t", "c64", "-O", "-o", "hello.prg", "hello.c"}, dir.path.string());
    ASSERT_EQ(build.exit_code, 0) << build.err;
    std::string program = read_file(dir.file("hello.prg"));
    ASSERT_GT(program.size(), 2u);
    LoadedPage page = load_page(dir, "hello", {"hello.prg", "-c", "--platform=auto"});
    check_page(page, 0x0801, 0x0801 + unsigned(program.size()) - 2);
    // The platform's I/O and ROM lie under the program's ranges, each in its colour with what it holds.
    EXPECT_NE(page.dom.find("<g class=\"area\"><title>$d000-$dfff I/O: VIC-II, SID, colour RAM, CIAs, I/O 1 and 2"
                            "</title><path class=\"m-io\" d=\"M0 208h256v1h-256z"),
              std::string::npos);
    EXPECT_NE(page.dom.find("<title>$e000-$ffff ROM: KERNAL ROM</title><path class=\"m-rom\""), std::string::npos);
    EXPECT_NE(page.dom.find("<span class=\"sw m-io\"></span>I/O of the platform"), std::string::npos);
}

TEST_F(HtmlBrowser, HostileNamesAndTexts)
{
    TempDir dir;
    // jsr, sta to an address outside the program, lda of a byte in the text, rts, then text.
    std::vector<unsigned char> bytes = {0x00, 0x10, 0x20, 0x06, 0x10, 0x8D, 0x20, 0xD0, 0xAD, 0x10, 0x10, 0x60};
    std::string text = "<b>&\"'</b><script>x=1</script>";
    bytes.insert(bytes.end(), text.begin(), text.end());
    dir.write("evil.prg", bytes);
    char end_line[32];
    std::snprintf(end_line, sizeof end_line, "$%04x end\n", 0x100A + unsigned(text.size()));
    dir.write_text("evil.ct", std::string("$1000 c\n$100a s\n") + end_line);
    dir.write_text("evil.sym", "<script>alert(1)</script> = $1006\n"
                               "<img/src/onerror=alert(1)> = $d020\n"
                               "a&b\"c'd<i> = $1010\n");
    LoadedPage page = load_page(dir, "evil", {"evil.prg", "-yevil.sym", "-a"});
    check_page(page, 0x1000, 0x100A + unsigned(text.size()));
    const std::string& dom = page.dom;
    // Shown as written: the names in the label field and in the operands, the text in its line.
    EXPECT_NE(dom.find("<a class=\"d\" id=\"a1006\">&lt;script&gt;alert(1)&lt;/script&gt;</a>"), std::string::npos);
    EXPECT_NE(dom.find("href=\"#ad020\">&lt;img/src/onerror=alert(1)&gt;</a>"), std::string::npos);
    EXPECT_NE(dom.find("href=\"#a1010\">a&amp;b\"c'd&lt;i&gt;</a>"), std::string::npos);
    EXPECT_NE(page.source.find("<script>x=1</script>"), std::string::npos) << page.source;
    EXPECT_NE(text_of(element(dom, "<pre id=\"source\"", "</pre>")).find("<script>x=1</script>"), std::string::npos);
    // Nothing became markup, nothing ran.
    EXPECT_EQ(dom.find("<img"), std::string::npos);
    EXPECT_EQ(dom.find("<b>"), std::string::npos);
    EXPECT_EQ(dom.find("<i>"), std::string::npos);
    EXPECT_NE(dom.find("<title>evil.a</title>"), std::string::npos);
}

} // namespace
