// Names of addresses, the label column text and the exact equates text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kavo/driver/reset.h"
#include "kavo/model/tables.h"
#include "kavo/symbols/label_naming.h"
#include "kavo/symbols/label_table.h"
#include "tests/support/test_support.h"

namespace {

// Checks how addresses turn into names and how marked addresses are listed as equates. The names
// come from a label table and the marks from label_map, both global, so each test starts from a
// reset, fills them with add_label and set, and then compares the returned text. Returned names
// point into a ring that later calls reuse, so two tests also look at how long a result lasts and
// where the ring starts.
class LabelNaming : public ::testing::Test {
  protected:
    void SetUp() override { reset_kavo_state(); }
};

// What write_equates writes, as a string.
std::string equates_text()
{
    return capture_stream(write_equates);
}

// Addresses below $0100 get two hex digits and the others four, in lower case: $00ff gives zff,
// while $0100 gives z0100.
TEST_F(LabelNaming, GeneratedNames)
{
    struct {
        uint16_t address;
        const char* name;
    } cases[] = {{0x0000, "z00"},   {0x000F, "z0f"},   {0x00FB, "zfb"},   {0x00FF, "zff"},
                 {0x0100, "z0100"}, {0x1A2B, "z1a2b"}, {0xFFD2, "zffd2"}, {0xFFFF, "zffff"}};
    for (const auto& c : cases)
        EXPECT_STREQ(label_name(c.address), c.name) << c.address;
}

TEST_F(LabelNaming, SymbolFileNameComesFirst)
{
    add_label("CHROUT", 0xFFD2);
    add_label("TEMP", 0x00FB);
    EXPECT_STREQ(label_name(0xFFD2), "CHROUT");
    EXPECT_STREQ(label_name(0x00FB), "TEMP");
    EXPECT_STREQ(label_name(0xFFD3), "zffd3");
    EXPECT_STREQ(label_name(0x00FC), "zfc");
}

TEST_F(LabelNaming, SixResultsStayIntact)
{
    // Names of the longest kind a symbol file allows, after a varying number
    // of short generated ones, so the ring is met at every offset.
    const std::string stem(29, 'L');
    for (uint16_t i = 0; i < 16; ++i)
        add_label((stem + char('a' + i) + char('a' + i)).c_str(), uint16_t(0x4000 + i));

    // Each round shifts the start by one more short name, so the 31-character names meet the
    // ring's end at different places.
    for (int shorts = 0; shorts < 48; ++shorts) {
        reset_label_naming();
        for (int i = 0; i < shorts; ++i)
            label_name(uint16_t(0x1000 + i));
        struct Held {
            const char* text;
            std::string expected;
        };
        std::vector<Held> held;
        for (int call = 0; call < 24; ++call) {
            int i = call % 16;
            held.push_back({label_name(uint16_t(0x4000 + i)), stem + char('a' + i) + char('a' + i)});
            // The newest result and the six before it.
            if (held.size() > 7)
                held.erase(held.begin());
            // All held pointers are compared again after each call, so a name overwritten by a
            // later one shows up at once. At call 23 these are the results of calls 17 to 23.
            for (const Held& h : held)
                ASSERT_EQ(h.expected, h.text) << shorts << " short names first, call " << call;
        }
    }
}

TEST_F(LabelNaming, LabelFieldOnlyForMarkedAddresses)
{
    add_label("START", 0x1000);
    set(label_map, 0x1000);
    set(label_map, 0x1005);
    EXPECT_STREQ(label_field(0x1000), "START");
    EXPECT_STREQ(label_field(0x1005), "z1005");
    EXPECT_STREQ(label_field(0x1001), "");
    EXPECT_TRUE(test(label_map, 0x1000)) << "the writer clears the bit, not label_field";
}

// SCREEN+40 and BACK-1 are marked but not listed, because names with + or - are expressions. Names
// are padded to 11 columns, and a longer one is kept whole with one blank before the equals sign.
TEST_F(LabelNaming, EquatesInAscendingOrderWithoutExpressions)
{
    add_label("CHROUT", 0xFFD2);
    add_label("SCREEN+40", 0xD020);
    add_label("BACK-1", 0xC0FF);
    add_label("A_VERY_LONG_NAME", 0xC000);
    for (uint16_t a : {0xFFD2, 0x00FB, 0xD020, 0xC0FF, 0xC000, 0x0000, 0x1234, 0xFFFF})
        set(label_map, a);
    EXPECT_EQ(equates_text(), "z00         = $0000\n"
                              "zfb         = $00fb\n"
                              "z1234       = $1234\n"
                              "A_VERY_LONG_NAME = $c000\n"
                              "CHROUT      = $ffd2\n"
                              "zffff       = $ffff\n"
                              "\n");
}

// A name in the table is not enough to be listed; the mark decides. The closing blank line is
// written even so.
TEST_F(LabelNaming, EquatesWithNothingMarked)
{
    add_label("CHROUT", 0xFFD2);
    EXPECT_EQ(equates_text(), "\n");
}

TEST_F(LabelNaming, ResetRewindsTheRing)
{
    const char* first = label_name(0x1234);
    label_name(0x5678);
    reset_label_naming();
    // This compares pointers, not text: the new name must lie where the first one lay.
    EXPECT_EQ(label_name(0x9ABC), first) << "the first name after a reset starts the ring again";
}

} // namespace
