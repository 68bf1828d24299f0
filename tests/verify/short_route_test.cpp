// The short route, which reads the lines kavo writes in one scan, against the
// general statement reader alone: over kavo's own outputs in the six
// syntaxes, over randomly edited copies of them and over a table of edited
// lines, both give the same bytes, the same lines for them and the same errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kavo/verify/instruction_set.h"
#include "tests/verify/verify_support.h"

namespace {

namespace fs = std::filesystem;

// Takes the general reader's result as the expected value, so no test has to spell out the bytes
// it wants. expect_same_reading does the comparing, and the tests differ in where their sources
// come from: the KavoOutputs fixture runs kavo once for its whole suite and keeps the paths and
// origins of what it wrote, while the ShortRoute tests build small texts from tables or string
// literals. Random programs and random edits draw from one shared random_state, which is seeded
// before each of the two uses, so a failing input comes back on the next run.
constexpr SourceSyntax all_syntaxes[] = {SourceSyntax::kavo, SourceSyntax::ca65, SourceSyntax::tass64,
                                         SourceSyntax::acme, SourceSyntax::dasm, SourceSyntax::xa};

// Assembles path with or without the short route, keeping the places of the bytes or not.
Assembly assemble_file_with(SourceSyntax syntax, const std::string& path, uint16_t origin, bool short_routes,
                            bool record_places = true)
{
    AssemblyRequest request;
    request.syntax = syntax;
    request.source_path = path;
    request.origin = origin;
    request.short_routes = short_routes;
    request.record_places = record_places;
    // Messages of a source that does not assemble end up in errors, which the callers compare or
    // expect to be empty; a bad source is an ordinary input here.
    Assembly assembly;
    assemble_source(request, &assembly);
    return assembly;
}

// Both readers over one source: the same bytes, places, files and messages;
// without the places, where the short route may finish in the first pass
// with fixups, the same bytes and messages.
void expect_same_reading(SourceSyntax syntax, const std::string& path, uint16_t origin,
                         const std::string& what)
{
    // The trace heads every failure below with the dialect and the case, since one test body runs
    // through many sources.
    SCOPED_TRACE(std::string(syntax_rules(syntax).name) + ": " + what);
    Assembly short_route = assemble_file_with(syntax, path, origin, true);
    Assembly general = assemble_file_with(syntax, path, origin, false);
    // Leaving out the places is a third run of its own, because the number of passes may differ
    // with them and the bytes must not.
    Assembly without_places = assemble_file_with(syntax, path, origin, true, false);
    EXPECT_EQ(without_places.errors, general.errors);
    EXPECT_EQ(without_places.output, general.output);
    // The messages are compared as a whole, so a source that fails to assemble must fail with
    // equal errors in both readers.
    EXPECT_EQ(short_route.errors, general.errors);
    EXPECT_EQ(short_route.files, general.files);
    EXPECT_EQ(short_route.output, general.output);
    // The loop below indexes both lists with one counter, so unequal lengths have to end the
    // function here.
    ASSERT_EQ(short_route.output_places.size(), general.output_places.size());
    // Counts the bytes whose file or line differs so that only the first is reported; one shifted
    // line would otherwise give a failure for each byte after it.
    size_t differing = 0;
    for (size_t i = 0; i < short_route.output_places.size(); ++i) {
        if (short_route.output_places[i].file != general.output_places[i].file ||
            short_route.output_places[i].line != general.output_places[i].line) {
            if (differing++ == 0)
                ADD_FAILURE() << "the places of the bytes differ first at output byte " << i;
        }
    }
}

// The fixture and the test with edited sources set their own seeds, so neither sequence depends on
// how many numbers the other has drawn.
uint32_t random_state = 1;

// A linear congruential generator whose product wraps modulo 2^32. The shift drops the eight
// lowest bits, which repeat after few steps in such a generator. The result lies in 0 to limit -
// 1, and limit must not be 0, as it is a divisor. From state 1 with limit 13 the new state is
// 1103527590, shifted 4310654, and the result 10.
uint32_t next_random(uint32_t limit)
{
    random_state = random_state * 1103515245u + 12345u;
    return (random_state >> 8) % limit;
}

// A program of code (every addressing mode kavo's analysis follows, branches,
// jumps and calls into the program) and data (text, bytes and word tables).
std::vector<unsigned char> mixed_program(uint16_t load, size_t length)
{
    // Opcodes without an operand, with one byte and with two are mixed; the length of each comes
    // from opcode_table below, so an opcode can be added here without further change.
    static const uint8_t ops[] = {0xE8, 0xCA, 0x18, 0xAA, 0x48, 0x68, 0x0A, 0x4A, 0xA9, 0xA2, 0xC9, 0x29,
                                  0x69, 0xA5, 0x85, 0xB5, 0x95, 0xB6, 0xB1, 0x91, 0xA1, 0x81, 0xAD, 0x8D,
                                  0xBD, 0x9D, 0xB9, 0xEE, 0x20, 0x4C, 0x6C, 0xD0, 0xF0, 0x10, 0x30};
    // A program file begins with its load address, low byte first: 0x0801 gives 01 08. These two
    // bytes come on top of length, hence end = length + 2.
    std::vector<unsigned char> bytes = {uint8_t(load), uint8_t(load >> 8)};
    size_t end = length + 2;
    // The margin of 8 keeps stop, which is at most end - 4, above the present size, so each round
    // adds at least one byte before its closing 0x60.
    while (bytes.size() + 8 < end) {
        // Kinds 0 and 1 are code, 2 is text and 3 is arbitrary bytes, so about half of the
        // stretches are code.
        uint32_t kind = next_random(4);
        // An instruction begun just before stop can run two bytes past it. With stop at end - 4
        // that reaches end - 2, and the 0x60 brings it to end - 1, so the resize at the end cannot
        // cut anything off.
        size_t stop = std::min<size_t>(bytes.size() + 32 + next_random(200), end - 4);
        while (bytes.size() < stop) {
            if (kind < 2) {
                uint8_t op = ops[next_random(std::size(ops))];
                bytes.push_back(op);
                const OpcodeEntry& row = opcode_table[op];
                if (row.mode == AddressMode::relative) {
                    // The subtraction wraps as unsigned and the cast keeps the low byte, which
                    // gives the signed distances -20 to 19: a draw of 0 becomes 0xEC, a draw of 25
                    // becomes 0x05.
                    bytes.push_back(uint8_t(next_random(40) - 20));
                } else if (mode_operand_bytes(row.mode) == 2) {
                    // Targets fall inside the program, which gives the analysis addresses to
                    // label. The callers' values stay within 16 bits: 0x1000 + 39999 is 0xAC3F.
                    uint32_t target = load + next_random(uint32_t(length));
                    bytes.push_back(uint8_t(target));
                    bytes.push_back(uint8_t(target >> 8));
                } else if (mode_operand_bytes(row.mode) == 1) {
                    bytes.push_back(uint8_t(next_random(256)));
                }
            } else if (kind == 2) {
                // Capital letters, 0x41 to 0x5A, in runs long enough to look like text.
                bytes.push_back(uint8_t(0x41 + next_random(26)));
            } else {
                bytes.push_back(uint8_t(next_random(256)));
            }
        }
        // Each stretch, data as well, is closed with an rts.
        bytes.push_back(0x60);
    }
    // Fills what the margin left over with nop, so that the size is exactly length + 2.
    bytes.resize(end, 0xEA);
    return bytes;
}

struct Output {
    std::string name; // the program's name: NAME.a and NAME.lb
    uint16_t origin;  // the first address of the program
    std::vector<std::string> arguments;
};

// Writes the sources of every syntax and mode into dir/<syntax><mode>/.
class KavoOutputs : public testing::Test {
  protected:
    // Runs once before the first test of the suite, since it starts kavo 24 times: six syntaxes
    // with four runs each. The tests therefore share the files and must leave them as they found
    // them.
    static void SetUpTestSuite()
    {
        dir = new TempDir();
        // The seed comes before both programs are made, and their order matters too: the large one
        // continues the sequence where the mixed one stopped.
        random_state = 4711;
        std::vector<unsigned char> mixed = mixed_program(0x0801, 6000);
        // Sources of several hundred KiB, read in many pieces.
        std::vector<unsigned char> large = mixed_program(0x1000, 40000);
        // The names go with all_syntaxes by position, so both lists must keep the same order; a
        // swap would have the sources of one dialect read by the rules of another.
        const char* syntaxes[] = {"kavo", "ca65", "64tass", "acme", "dasm", "xa"};
        for (size_t s = 0; s < std::size(syntaxes); ++s) {
            // folder is appended to the name of the syntax, as in "ca65demo", and program names
            // the .prg that is given to kavo.
            struct Run {
                const char* folder;
                const char* program;
                std::vector<std::string> options;
            } runs[] = {{"c", "mixed", {"-c"}},
                        {"d", "mixed", {"-d"}},
                        {"demo", "demo", {"-ydemo.sym"}},
                        {"large", "large", {"-d"}}};
            for (const Run& run : runs) {
                fs::path folder = dir->path / (std::string(syntaxes[s]) + run.folder);
                fs::create_directories(folder);
                // Each folder gets all the inputs although its run reads one program, which keeps
                // the set-up the same for the four runs.
                write_file((folder / "mixed.prg").string(), mixed);
                write_file((folder / "large.prg").string(), large);
                for (const char* name : {"demo.prg", "demo.ct", "demo.sym"})
                    fs::copy_file(fs::path(KIT_SOURCE_DIR) / "examples" / name, folder / name);
                // For the demo in ca65's syntax the arguments become -ydemo.sym, --syntax=ca65,
                // demo.prg. The file names are relative, so the program has to run inside folder.
                std::vector<std::string> arguments = run.options;
                arguments.push_back(std::string("--syntax=") + syntaxes[s]);
                arguments.push_back(std::string(run.program) + ".prg");
                // SOURCE_DATE_EPOCH is the common convention for giving tools a fixed time in
                // place of the present one, so that outputs do not change from run to run.
                RunResult result = run_program(KAVO_BINARY, arguments, folder.string(),
                                               {"SOURCE_DATE_EPOCH=0"}, (folder / "out.txt").string());
                // A failed run leaves the set-up at once, so sources holds just the runs that came
                // before it.
                ASSERT_EQ(result.exit_code, 0) << result.err;
                std::string program = read_file((folder / (std::string(run.program) + ".prg")).string());
                // The casts to uint8_t keep a byte of 0x80 or more from being extended with its
                // sign, which would set the whole high half. The bytes 01 08 give 0x0801.
                uint16_t origin = uint16_t(uint8_t(program[0]) | uint8_t(program[1]) << 8);
                sources.push_back({all_syntaxes[s], (folder / (std::string(run.program) + ".a")).string(),
                                   origin, std::string(syntaxes[s]) + " " + run.folder});
            }
        }
    }

    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
        // The set-up appends to sources, so a repeated run in the same process must find the list
        // empty; the old paths lie in a directory object that is gone.
        sources.clear();
    }

    struct Source {
        SourceSyntax syntax;
        std::string path;
        uint16_t origin;
        std::string what;
    };

    // Static because the set-up for the suite runs without a fixture object, and each test then
    // gets a new object that must see the same data.
    static TempDir* dir;
    static std::vector<Source> sources;
};

TempDir* KavoOutputs::dir = nullptr;
std::vector<KavoOutputs::Source> KavoOutputs::sources;

TEST_F(KavoOutputs, TheShortRouteReadsWhatKavoWritesAsTheGeneralReader)
{
    for (const Source& source : sources) {
        expect_same_reading(source.syntax, source.path, source.origin, source.what);
        Assembly assembly = assemble_file_with(source.syntax, source.path, source.origin, true, false);
        // Agreement alone would also hold if both readers refused the source with the same
        // message, so the absence of errors is checked separately.
        EXPECT_TRUE(assembly.errors.empty()) << source.what << ": " << error_text(assembly);
        // What kavo writes settles in the first pass, with the files read in pieces.
        EXPECT_EQ(assembly.passes, 1) << source.what;
        // Guards the premise of the test: were the file read whole, the joins between pieces would
        // go untried.
        EXPECT_TRUE(assembly.read_in_pieces) << source.what;
    }
}

// One random edit of a line, as a person (or a slip) makes it.
void edit_line(std::vector<std::string>& lines)
{
    // The caller must pass at least one line, as the size is the limit of the draw.
    size_t n = next_random(uint32_t(lines.size()));
    // This reference ends with the first insertion into the vector or removal from it, so the
    // cases that change the vector do not touch line afterwards.
    std::string& line = lines[n];
    // The draws 0 to 11 have cases of their own and 12 falls to the default.
    switch (next_random(13)) {
    case 0: { // a hex digit changed
        // The first dollar sign counts, wherever it stands, and one at the end of the line has no
        // digit to change. The 17 choices include a capital F, so "$1f" may become "$Ff"; drawing
        // the digit already there leaves the line as it was.
        size_t at = line.find('$');
        if (at != std::string::npos && at + 1 < line.size())
            line[at + 1] = "0123456789abcdefF"[next_random(17)];
        break;
    }
    case 1: // the line removed
        lines.erase(lines.begin() + long(n));
        break;
    case 2: // the line twice: labels defined twice
        // The inserted value is an element of the same vector, which the standard library allows
        // for this form of insert.
        lines.insert(lines.begin() + long(n), line);
        break;
    case 3: { // the label of the line renamed, its uses not
        // Stops at a colon as well, so "start:" becomes "start_renamed:" with its colon still
        // behind the name. A line that begins with a space is left alone.
        size_t end = line.find_first_of(" \t:");
        if (!line.empty() && line[0] != ' ' && end != std::string::npos)
            line.insert(end, "_renamed");
        break;
    }
    case 4: // letter case
        for (char& c : line)
            c = char(c >= 'a' && c <= 'z' && next_random(2) ? c - 'a' + 'A' : c);
        break;
    case 5: { // a bad line
        // One table serves all six syntaxes, so a line such as "!byte" also reaches dialects in
        // which it is no directive.
        static const char* const bad[] = {
            "            lda ,",        "            lda #$1ff",    "            jmp nowhere",
            "            lda (zz),x",   "            .byte \"open", "            !byte \"a\\\"b\"",
            "x           nop",          "lda         nop",          "            asl b",
            "            db 256, $100", "            .byte 1,,2",   "            .text \"a\"\"b\""};
        lines.insert(lines.begin() + long(n), bad[next_random(std::size(bad))]);
        break;
    }
    case 6: { // a forward reference to a new equate, zero page or not
        // For n = 7 the use is "lda fwd7" or "lda fwd7,x" and the last line "fwd7 = $12" or "fwd7
        // = $0012": one value, written with two digits or four. A second edit of the same copy
        // that draws the same n defines the name twice.
        std::string name = "fwd" + std::to_string(n);
        lines.insert(lines.begin() + long(n), "            lda " + name + (next_random(2) ? ",x" : ""));
        lines.push_back(name + " = $" + (next_random(2) ? "12" : "0012"));
        break;
    }
    case 7: // a comment after the line
        line += " ; note";
        break;
    case 8: { // a label that the next lines branch back to
        // With n = 5 the line is "back_5       bne back_5", a branch to its own address. No colon
        // is written, in ca65's syntax either.
        lines.insert(lines.begin() + long(n),
                     "back_" + std::to_string(n) + "       bne back_" + std::to_string(n));
        break;
    }
    case 9: { // an operand with an offset or a half
        static const char* const forms[] = {"+1", "-2", ",y", "+300", ")"};
        // Goes behind the last character that is no blank, so "lda $12" becomes "lda $12,y"; in a
        // line with a comment the addition lands in the comment.
        size_t at = line.find_last_not_of(" \t");
        if (at != std::string::npos)
            line.insert(at + 1, forms[next_random(std::size(forms))]);
        break;
    }
    case 10: { // a character the encodings may not have
        // Works on the first quotation mark and puts the character just inside the string; lines
        // without a string stay as they are.
        size_t at = line.find('"');
        if (at != std::string::npos && at + 1 < line.size())
            line.insert(at + 1, next_random(2) ? "\x7f" : "~");
        break;
    }
    case 11: { // a forcing mark after the mnemonic (dasm) or before the operand (xa), any dialect's line
        static const char* const marks[] = {".w", ".z", ".b", "!", "`", "! "};
        const char* mark = marks[next_random(std::size(marks))];
        // Skips a label, if there is one, and the blanks after it. In "main        lda #$00" the
        // first blank is at 4, at is 12 and operand is 16. A line without a blank gives npos
        // throughout and is left alone.
        size_t at = line.find_first_not_of(' ', line.find(' '));
        size_t operand = at == std::string::npos ? at : line.find_first_not_of(' ', at + 3);
        if (operand == std::string::npos)
            break;
        // Marks with a dot go three characters after the start of the word, behind a mnemonic:
        // "lda.w $12". The others go before the operand: "lda !$12". A longer word is split
        // instead, "!byte" into "!by.wte", which is one more bad line for the readers to agree on.
        line.insert(mark[0] == '.' ? at + 3 : operand, mark);
        break;
    }
    default: { // blanks changed
        // One pair of blanks becomes one tab, so an indent of twelve blanks turns into a tab and
        // ten blanks.
        size_t at = line.find("  ");
        if (at != std::string::npos)
            line.replace(at, 2, "\t");
        break;
    }
    }
}

TEST_F(KavoOutputs, TheShortRouteReadsEditedSourcesAsTheGeneralReader)
{
    // Seeded again here, so the edits are the same whether or not other tests ran before.
    random_state = 2026;
    for (const Source& source : sources) {
        std::string original = read_file(source.path);
        std::vector<std::string> lines = split_lines(original);
        for (int copy = 0; copy < 12; ++copy) {
            // Each copy starts from the unedited lines; edits pile up within a copy, one to four
            // of them, but not from copy to copy.
            std::vector<std::string> edited = lines;
            int edits = 1 + int(next_random(4));
            // Removing lines can empty the source, and edit_line cannot draw a line from an empty
            // one.
            for (int e = 0; e < edits && !edited.empty(); ++e)
                edit_line(edited);
            ASSERT_TRUE(write_file(source.path, join_lines(edited)));
            // No check for errors follows, because an edited source may well be wrong; what counts
            // is that both readers say the same.
            expect_same_reading(source.syntax, source.path, source.origin,
                                source.what + ", copy " + std::to_string(copy));
        }
        // The other test of the suite reads the same files and expects them to assemble in one
        // pass, so the original text has to be put back.
        ASSERT_TRUE(write_file(source.path, original));
    }
}

// Lines of a source; "{:}" stands where a ca65 label takes its colon, "{byte}"
// and "{word}" for the data directives of the dialect.
struct LineCase {
    const char* what;
    std::vector<std::string> lines;
};

// Labels and equates start in the first column. Some cases tell two readings apart by their
// numbers: with vec = $12ff the low half of vec+1 is $00, while the low half of vec with one added
// is $100, which no longer fits a byte.
const LineCase line_cases[] = {
    {"instructions of every form",
     {"zp = $fb", "vec = $1234", "start{:}    lda #$10", "            lda #<vec", "            lda #>vec",
      "            lda start,x", "            sta later,Y", "            lda (zp),y",
      "            lda (zp,X)", "            jmp (vec)", "            inc zp+1", "            inc vec-1,x",
      "            ldx zp,y", "            asl a", "            asl", "            ASL A",
      "            bne start", "later{:}    rts"}},
    {"halves of a name with an offset",
     {"vec = $12ff", "            lda #<vec+1", "            lda #>vec+1"}},
    {"a label used on its own line",
     {"loop{:}     bne loop", "self{:}     jmp self", "tab{:}      {word} tab, tab"}},
    {"data of every form",
     {"            {byte} $01, $2, 10, 255, \"text\"", "            {byte} \"a\",$ff ,  \"b c\"",
      "here{:}     {word} $1234, here, 7", "            {byte} \"semi;colon\", \"it's\""}},
    {"data the short route gives to the general reader",
     {"            {byte} 256", "            {byte} $100", "            {byte} \"\"",
      "            {byte} 1,,2", "            {byte} 1,", "            {word} nowhere",
      "            {word} $10000", "            {byte} 'a'", "            {byte} \"a\\\"b\"",
      "            {byte} \"a\"\"b\"", "            {byte} \"open", "            {byte}"}},
    {"equates", {"one = $1", "two = $0002", "three=$03", "four  =  $0004  ", "five = 5", "six = one+1"}},
    {"names that are registers or mnemonics",
     {"a = $10", "x{:}         nop", "lda{:}       nop", "tax         nop", "nop", "y = $20"}},
    {"names defined twice and undefined", {"twice{:}    nop", "twice{:}    nop", "            jmp nowhere"}},
    {"zero page decided before the name is known",
     {"            lda later", "            lda later,x", "            lda (later),y", "later = $12"}},
    {"values out of range",
     {"            lda #$100", "            lda ($1234),y", "            stx $1234,y", "            bne far",
      "            {byte} $0, $1", "            lda #<$1234+1"}},
    {"words that are no mnemonics",
     {"            lda1 $12", "            ldaa $12", "            ld $12", "            .byt1 2"}},
    {"comments and blank lines",
     {"; a comment", "   ; indented", "", "        ", "label{:}    ; only a label",
      "            nop ; after"}},
    {"letter case of names", {"Mixed{:}    nop", "            jmp mixed", "            jmp Mixed"}},
    {"names defined later, with offsets",
     {"            jmp ahead+1", "            lda ahead-1,x", "            sta (zp_later),y",
      "            lda #<ahead", "            lda #>ahead", "            bne ahead", "ahead{:}    nop",
      "zp_later = $fb"}},
    {"names defined later that do not fit",
     {"            lda #ahead", "            beq ahead", "            lda (ahead),y", "            {fill}",
      "ahead{:}    nop"}},
    {"words naming what is defined later",
     {"            {word} ahead, big, ahead", "ahead{:}    {word} ahead", "big = $12345"}},
    {"an address moved on without bytes",
     {"            nop", "            {fill}", "            jmp later", "later{:}    rts"}},
};

// Takes the line by value and edits its own copy. "start{:}    nop" comes out as "start:    nop"
// for ca65 and "start    nop" for the others.
std::string dialect_line(SourceSyntax syntax, std::string line)
{
    struct Word {
        const char* mark;
        // Indexed by the numeric value of SourceSyntax, so the columns must follow the order of
        // that enumeration. The kavo entry for "{fill}" writes ten zero bytes, while the others
        // cover 300, which is beyond the 127 bytes a branch can reach forward.
        const char* by_syntax[6]; // kavo, ca65, 64tass, acme, dasm, xa
    } words[] = {
        {"{:}", {"", ":", "", "", "", ""}},
        {"{byte}", {"db", ".byte", ".byte", "!byte", ".byte", ".byt"}},
        {"{word}", {"dw", ".word", ".word", "!word", ".word", ".word"}},
        {"{fill}", {"db 0,0,0,0,0,0,0,0,0,0", ".res 300", ".fill 300", "!fill 300", "ds.b 300", ".dsb 300"}}};
    for (const Word& word : words) {
        size_t at;
        // A replacement contains no mark itself, so the search comes to an end after the last one
        // in the line.
        while ((at = line.find(word.mark)) != std::string::npos)
            line.replace(at, std::string(word.mark).size(), word.by_syntax[static_cast<int>(syntax)]);
    }
    return line;
}

// Lines of one dialect's own forms: forcing marks, its directives and its words.
struct DialectCase {
    SourceSyntax syntax;
    const char* what;
    // Used exactly as written, without dialect_line, since each case belongs to one syntax.
    std::vector<std::string> lines;
};

// clang-format off
const DialectCase dialect_cases[] = {
    {SourceSyntax::dasm,
     "dasm's forcing after the mnemonic",
     {"zp = $fb", "vec = $1234", "start       lda.w zp", "            LDA.W zp,x", "            sta.z zp",
      "            sta.b zp,y", "            ldx.Z zp,y", "            lda.w vec,x", "            lda.z vec",
      "            lda.w #$10", "            asl.w a", "            asl.w", "            lda.w (zp),y",
      "            lda.z (zp,x)", "            jmp.w (vec)", "            jmp.z (vec)", "            bne.w start",
      "            lda.w later", "            lda.z later,x", "            sta.w (later),y",
      "            lda.x zp", "            lda.w.w zp", "            lda.wzp", "later       rts"}},
    {SourceSyntax::dasm,
     "dasm's data directives",
     {"here        dc.b $01, \"ab\", 7", "            DC.B $ff", "            dc $12, $34",
      "            dc.w $1234, here", "            dc.w later", "            .byte.w 1", "            dc.b.b 1",
      "            dc.l 1", "            .byte 010, 08, 0", "            ds.b 3, $ea", "            ds 2",
      "later       nop", "            bne later-010", "            lda later+012,x", "            jmp later-0"}},
    {SourceSyntax::dasm,
     "dasm's directives where a label stands",
     {"dc", "ds          nop", "org = $10", "rorg        nop", "include     nop", "processor", "dc.b        nop",
      "rend", "end"}},
    {SourceSyntax::dasm,
     "dasm's origins, the second one leaving a gap",
     {"start       lda #$01", "            org $1010", "            jmp start", "            org $1008",
      "            .byte $02", "            processor 6502", "            lda start"}},
    {SourceSyntax::dasm,
     "dasm's local names, before the first subroutine and in one",
     {".loop       nop", "            bne .loop", "            lda .later,x", "            .word .loop, .later",
      ".later      rts", "            jmp .later", "sub         SUBROUTINE", "            bne .loop",
      "            jmp .later", "            .word .loop", ".loop       rts"}},
    {SourceSyntax::dasm,
     "dasm's letter case and undocumented names",
     {"Mixed       nop", "            jmp mixed", "            lsr A", "            asr #$10", "            isb $12",
      "            lax $12", "            LDA #$01"}},
    {SourceSyntax::xa,
     "xa's forcing in front of the operand",
     {"zp = $fb", "vec = $1234", "start       lda !zp", "            lda ! zp", "            sta !zp,x",
      "            ldx !zp,y", "            lda `vec", "            lda `zp", "            lda !#$10",
      "            lda !(zp),y", "            lda `(zp,x)", "            jmp !(vec)", "            jmp `(vec)",
      "            bne !start", "            asl !", "            lda !later", "            lda `later,x",
      "            lda `ahead", "            lda !!zp", "            lda `!zp", "later       rts",
      "ahead = $12"}},
    {SourceSyntax::xa,
     "xa's origins, which do not move the bytes of its output",
     {"start       lda #$01", "            * = $2000", "            jmp start", "            * = $1000",
      "            .byt $02", "            lda start"}},
    {SourceSyntax::xa,
     "xa's data and text",
     {"here        .asc \"Hello, World\"", "            .asc $7b, \":\", \"a:b\"", "            .aasc \"AbC\"",
      "            .byte $12, 3", "            .byt \"//\", \";\"", "            .word here, later",
      "            .asc \"x\" : nop", "            .byt 1:.byt 2", "            .dsb 3, $ea", "later       nop"}},
    {SourceSyntax::xa,
     "xa's blocks, whose names are local",
     {"outer       nop", "            .(", "loop        dex", "            bne loop", "            lda #<outer",
      "            .)", "            .(", "loop        dey", "            bne loop", "            .word loop, outer",
      "inner = $12", "            lda inner", "            .)", "inner       rts", "            jmp loop"}},
    {SourceSyntax::xa,
     "xa's comments across lines",
     {"start       nop /* a comment", "twice       nop", "            lda #$12", "            .byt $01",
      "  */        lda #$34", "/* one */ twice nop", "            bne start // and after", "twice       rts"}},
    {SourceSyntax::xa,
     "xa's a, x and y as names",
     {"a = $12", "x = $1234", "            asl a", "            lda a,x", "            sta x", "            lsr",
      "            ror A", "y           nop"}},
    {SourceSyntax::xa,
     "xa's statements, comments and 65C02 instructions",
     {"zp = $fb", "start       lda #$12:nop", "label: nop", "            nop // after", "            nop ; after",
      "            wai", "            stp", "            STP", "            rmb #3,zp", "            smb #7, zp",
      "            bbr #1,zp,start", "            rmb0 zp", "rmb3        nop", "            stz zp",
      "            bra start", "            phx", "            lda (zp)", "            .(",
      "            .)", "            lda #1 /* open", "            nop */"}},
};
// clang-format on

TEST(ShortRoute, DialectLinesReadAsByTheGeneralReader)
{
    for (const DialectCase& c : dialect_cases) {
        std::string text = prelude(c.syntax);
        for (const std::string& line : c.lines)
            text += line + "\n";
        TempDir dir;
        std::string path = dir.write_text("t.s", text);
        // The whole text goes into the trace, because the temporary file does not tell a reader of
        // the failure what was assembled.
        expect_same_reading(c.syntax, path, 0x1000, std::string(c.what) + "\n" + text);
    }
}

// Forced operands naming what is defined later, dasm's processor line (with
// its origin in the prelude) and xa's origin after the first bytes of its
// output: the first pass is the last.
TEST(ShortRoute, ForcedNamesAndOriginsSettleInTheFirstPass)
{
    // A forced operand has its length settled before the name is known, so the instructions after
    // it get their final addresses at once even though later is defined in the last line.
    const struct {
        SourceSyntax syntax;
        std::vector<std::string> lines;
    } cases[] = {
        {SourceSyntax::dasm,
         {"            lda.w later", "            sta.z later,x", "            ldx.w later,y",
          "later = $12"}},
        {SourceSyntax::xa,
         {"            lda !later", "            * = $2000", "            sta `later,x",
          "            ldx !later,y", "later = $12"}},
    };
    for (const auto& c : cases) {
        std::string text = prelude(c.syntax);
        for (const std::string& line : c.lines)
            text += line + "\n";
        TempDir dir;
        std::string path = dir.write_text("t.s", text);
        expect_same_reading(c.syntax, path, 0x1000, text);
        // Assembled again without places, the mode in which the first pass may finish the forward
        // references itself.
        Assembly assembly = assemble_file_with(c.syntax, path, 0x1000, true, false);
        EXPECT_TRUE(assembly.errors.empty()) << error_text(assembly);
        EXPECT_EQ(assembly.passes, 1) << text;
    }
}

TEST(ShortRoute, LinesLongerThanAPieceOfTheFileReadAsByTheGeneralReader)
{
    for (SourceSyntax syntax : all_syntaxes) {
        std::string text = prelude(syntax) + dialect_line(syntax, "start{:}    nop") + "\n";
        // A line that no single early piece can hold, so the reader has to carry an unfinished
        // line from one piece to the next. Being a comment, it must add no bytes.
        text += ";" + std::string(150000, 'x') + "\n"; // longer than the first pieces the file is read in
        // Two thousand references to a label that is still to come, spread over several tens of
        // KiB, each of three bytes.
        for (int n = 0; n < 2000; ++n)
            text += "            jmp later\n";
        // A long line that does give bytes, so a piece lost or read twice would show in the size
        // checked below.
        text += dialect_line(syntax, "            {byte} \"" + std::string(20000, 'y') + "\"") + "\n";
        text += dialect_line(syntax, "later{:}    jmp start") + "\n";
        TempDir dir;
        std::string path = dir.write_text("t.s", text);
        expect_same_reading(syntax, path, 0x1000, "long lines");
        Assembly assembly = assemble_file_with(syntax, path, 0x1000, true, false);
        EXPECT_TRUE(assembly.errors.empty()) << error_text(assembly);
        EXPECT_TRUE(assembly.read_in_pieces);
        // Sources of the address_image form carry their two address bytes in the output. The rest
        // is 1 for the nop, 6000 for the jumps, 20000 for the text and 3 for the last jump: 26004
        // bytes, or 26006 with the header.
        size_t header = syntax_rules(syntax).output_form == OutputForm::address_image ? 2 : 0;
        EXPECT_EQ(assembly.output.size(), header + 1 + 2000 * 3 + 20000 + 3);
    }
}

// dasm lines whose meaning depends on the scope of their names or on dasm's own number forms: a
// reader that took them without dasm's scoped look-up would find the wrong .loop or 1$.
TEST(ShortRoute, DasmLocalNamesReadAsByTheGeneralReader)
{
    // The names .loop and 1$ are each defined twice and stay apart through SUBROUTINE and the
    // label third. step is set twice, so its two bytes are 1 and 2, which a single value per name
    // could not give. The comment near the end hides an "lda var" on a line of its own; a reader
    // that looked at that line alone would assemble one instruction too many.
    const char* source = R"(        processor 6502
        org $1000
ZP      = $fb
first   SUBROUTINE
.loop   lda ZP
        bne .loop
        jmp .out
.out    rts
second  SUBROUTINE
.loop   lda ZP
        bne .loop
        .byte <.loop, 010, -1, 'a
step    set 1
        .byte step
step    set step+1
        .byte step
1$      dex
        bne 1$
third   nop
1$      dey
        bne 1$
        jmp done$
done$   rts
        .word *, .
        lda #ZP&$0f
        .byte 7%4*2, 1<<2|1, $f0&$3c, [ZP>>4]
        org $1080,$ea
        .byte 1
        seg.u vars
        org $80
var     ds 2
        seg code
        org $1100
        lda var
/* a comment that hides
        lda var
   two lines */ lda var
        lda /* a */ var
)";
    TempDir dir;
    std::string path = dir.write_text("t.s", source);
    expect_same_reading(SourceSyntax::dasm, path, 0x1000, source);
    Assembly assembly = assemble_file_with(SourceSyntax::dasm, path, 0x1000, true);
    // Both definitions of each local name must be accepted, so a message about a duplicate or an
    // unknown name fails here even if both readers give it.
    EXPECT_TRUE(assembly.errors.empty()) << error_text(assembly);
}

TEST(ShortRoute, EditedLinesReadAsByTheGeneralReader)
{
    for (SourceSyntax syntax : all_syntaxes) {
        for (const LineCase& c : line_cases) {
            // The text is built anew for each pair of syntax and case, as the marks turn into
            // different words. Many cases hold lines that are errors, so only the agreement is
            // tested.
            std::string text = prelude(syntax);
            for (const std::string& line : c.lines)
                text += dialect_line(syntax, line) + "\n";
            TempDir dir;
            std::string path = dir.write_text("t.s", text);
            expect_same_reading(syntax, path, 0x1000, std::string(c.what) + "\n" + text);
        }
    }
}

} // namespace
