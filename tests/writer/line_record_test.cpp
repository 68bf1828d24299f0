// The line records the writers hand to a line reader: the text they render is
// the source as written, and the names in them are the labels the lines define
// and the addresses their operands name, each with its kind of reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "kavo/driver/reset.h"
#include "kavo/model/settings.h"
#include "kavo/model/tables.h"
#include "kavo/writer/line_record.h"
#include "kavo/writer/source_out.h"
#include "kavo/writer/source_writer.h"
#include "tests/support/test_support.h"
#include "tests/writer/writer_support.h"

namespace {

struct Name {
    std::string text;
    uint16_t address;
    Reference kind;
    bool operator==(const Name&) const = default;
};

// What a reader saw: the text of records and plain text in order, and every name.
struct Seen {
    std::string text;
    std::vector<Name> names;
    std::vector<LineRecord> lines;
};

void see_line(void* context, const LineRecord& line)
{
    Seen& seen = *static_cast<Seen*>(context);
    seen.text.append(line.text, line.length);
    seen.text += '\n';
    for (uint8_t i = 0; i < line.piece_count; ++i) {
        const LinePiece& piece = line.pieces[i];
        seen.names.push_back({std::string(line.text + piece.begin, piece.end - piece.begin), piece.address,
                              piece.kind});
    }
    seen.lines.push_back(line);
}

void see_text(void* context, const char* text, size_t length)
{
    static_cast<Seen*>(context)->text.append(text, length);
}

class LineRecordTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        reset_kavo_state();
        settings.load_address = 0x1000;
        settings.program_end = 0x1040;
        // jsr, lda, sta, inc, bne, jmp (vector), jmp; rts; a word table.
        poke(0x1000, {0x20, 0x20, 0x10, 0xAD, 0x00, 0xD0, 0x8D, 0x01, 0xD0, 0xEE, 0x02, 0xD0, 0xD0, 0xF2,
                      0x6C, 0x30, 0x10, 0x4C, 0x00, 0x10});
        poke(0x1020, {0x60});
        poke(0x1030, {0x00, 0x10});
        add_range(0x1000, 0x1013, "c");
        add_range(0x1014, 0x101F, "skip");
        add_range(0x1020, 0x1020, "c");
        add_range(0x1021, 0x102F, "skip");
        add_range(0x1030, 0x1031, "w");
        add_range(0x1032, 0x1032, "end");
        for (uint16_t a : {0x1000, 0x1020, 0x1030})
            set(label_map, a);
    }
    void TearDown() override { reset_kavo_state(); }

    void poke(uint16_t a, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            memory[a++] = b;
    }
    void add_range(uint16_t start, uint16_t end, const char* keyword) { add_test_range(start, end, keyword); }

    // Writes the source, returning what the stream got and filling seen.
    std::string write(Seen& seen)
    {
        LineReader reader{see_line, see_text, &seen};
        std::tm when{};
        return capture_stream([&](FILE* out) { write_source_text(out, "p", when, &reader); });
    }
};

const std::vector<Name> expected_names = {
    {"z1000", 0x1000, Reference::label}, {"z1020", 0x1020, Reference::call},
    {"zd000", 0xD000, Reference::read},  {"zd001", 0xD001, Reference::write},
    {"zd002", 0xD002, Reference::modify}, {"z1000", 0x1000, Reference::branch},
    {"z1030", 0x1030, Reference::read},  {"z1000", 0x1000, Reference::jump},
    {"z1020", 0x1020, Reference::label}, {"z1030", 0x1030, Reference::label},
    {"z1000", 0x1000, Reference::table},
};

TEST_F(LineRecordTest, RecordsRenderTheSourceAndNameWhatTheyReferTo)
{
    struct Case {
        Syntax syntax;
        int listing;
    };
    for (Case c : {Case{Syntax::kavo, 0}, Case{Syntax::kavo, 1}, Case{Syntax::ca65, 0}, Case{Syntax::acme, 1},
                   Case{Syntax::tass64, 0}}) {
        SetUp();
        settings.syntax = c.syntax;
        settings.listing = c.listing;
        Seen seen;
        std::string text = write(seen);
        SCOPED_TRACE(text);
        EXPECT_EQ(seen.text, text);
        EXPECT_EQ(seen.names, expected_names); // a label's mark (ca65's ":") is no part of its name
        ASSERT_FALSE(seen.lines.empty());
        const LineRecord& first = seen.lines.front();
        EXPECT_EQ(first.address, 0x1000);
        EXPECT_EQ(first.byte_count, 3u);
        EXPECT_EQ(first.operation_begin, 12);
        EXPECT_EQ(std::string(first.text + first.operand_begin, 5), "z1020");
        if (c.listing)
            EXPECT_EQ(std::string(first.text + first.listing_begin, first.length - first.listing_begin),
                      "; $1000  20 20 10");
        else
            EXPECT_EQ(first.listing_begin, no_field);
    }
}

TEST_F(LineRecordTest, ACommentIsAFieldOfItsOwn)
{
    LineRecord line;
    append_label_field(line, "");
    append_text(line, "nop");
    append_comment(line, "unstable instruction");
    EXPECT_EQ(std::string(line.text, line.length), std::string(12, ' ') + "nop ; unstable instruction");
    EXPECT_EQ(std::string(line.text + line.comment_begin, line.length - line.comment_begin),
              "; unstable instruction");
    EXPECT_EQ(line.operation_begin, 12);
}

} // namespace
