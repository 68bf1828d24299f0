// Hand-written sources assembled by the real assembler of their dialect and by
// the verifier: the output files must be identical byte for byte, and where the
// real assembler refuses a source the verifier must refuse it too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tests/verify/verify_support.h"

namespace {

// One source that both sides assemble. The source and equates are compared by their results alone,
// so a row carries no expected bytes: the real assembler supplies them when the test runs.
struct AgreementCase {
    // Turned into the test's name by case_name, so two names in one table must still differ after
    // punctuation and blanks have become underscores.
    const char* name;
    // Selects both the rules by which the verifier reads the source and the real program that is
    // run on it.
    SourceSyntax syntax;
    // Handed to both sides alike; if they were asked for different forms, the files would not be
    // comparable.
    bool object_form;
    // In the first ca65 row this is $080e, two below the .org $0810, because the .word with the
    // load address takes the two bytes in front of the program. Rows of the other dialects pass 0.
    uint16_t origin; // where ca65's linker configuration starts
    // Raw text in which columns and blanks count: a name at the start of a line is a label in
    // several of these dialects, so reindenting a row changes what it tests.
    const char* source;
    // The definitions that a source pulls in as t.lb. Names such as zp_var and CHROUT are defined
    // nowhere in the sources that use them with an include; rows with an empty string here include
    // nothing and define their names themselves.
    const char* equates;
};

// Shared by the ca65 and 64tass rows that go through the addressing modes. The acme row has its
// own list with zp_var as $fb, because acme takes leading zeros as a sign of a 16-bit value, and
// $00fb would then no longer select the zero page.
const char ca65_equates[] = "zp_var = $00fb\nabs_var = $c000\nvector = $0314\nCHROUT = $ffd2\n";

// Several rows start at $0010 so that their own labels lie below $0100 and the choice between two
// and three bytes becomes visible. For lda fwd, ca65 has not yet met the label and takes the
// absolute form, while 64tass goes by the final value and takes the zero-page form. Lines such as
// lda #>later-1 test precedence: a later of $1010 gives $0f if > binds first and $10 if the
// subtraction does. The sentence behind .end or !eof is no valid statement, so reading past the
// end would show as an error.
const AgreementCase agreement_cases[] = {
    {"ca65 every addressing mode", SourceSyntax::ca65, false, 0x080e, R"(; a comment line
        .word $0810     ; the load address
        .include "t.lb"
        .org $0810

start:  lda #$00
        lda #<message
        ldx #>message
        ldy #%1010
        lda zp_var
        lda zp_var,x
        ldx zp_var,y
        stx zp_var,y
        lda (zp_var),y
        lda (zp_var,x)
        lda abs_var
        sta abs_var,x
        sta abs_var,y
        ldx abs_var,y
        jmp (vector)
        jmp start
        jsr CHROUT
        asl a
        asl
        lsr abs_var
        rol zp_var,x
        bne start
        beq later
        nop
        rts
later:  lda later
        lda #'A'
        lda #>later-1
        lda #<(later-1)
        lda #(3+4)*2-1
        lda #12/5
        lda start+2
        lda *+3
        lda -1+abs_var
message: .byte "Hi, 'you'", 13, 0, $ff, %1010, 255
        .byt 1
        .word start, later-1, $1234
        .addr message
        .res 3, $ea
        .res 2
        .byte <later, >later, .lobyte(later-1), .hibyte(message)
        .end
        this line stands after the end
)",
     ca65_equates},
    {"ca65 zero page chosen by what is known where the line stands", SourceSyntax::ca65, false, 0x0010,
     R"(        .feature labels_without_colons
        .org $0010
start   lda fwd
        lda fwd,x
        ldx fwd,y
        lda back
        lda $0012
        lda <fwd
        lda z:fwd
        lda a:back
        lda a:$12,x
        ldy z:fwd,x
        lda start
        lda (fwd),y
        sta z:later_equate
        lda later_equate
fwd     .byte 1
back = $20
later_equate = $30
)",
     ""},
    {"ca65 character map and upper case", SourceSyntax::ca65, false, 0x1000, R"(        .ORG $1000
        .charmap $61, $41
        .charmap $41, $c1
        .BYTE "aA", 'a'
        LDA #'b'
        Lda #$FF
        .setcpu "6502"
)",
     ""},
    {"ca65 character map set up by a repeat block", SourceSyntax::ca65, false, 0x0000, R"(; as kavo writes it
            .word $0801
            .org $0801
            .include "t.lb"
            .repeat 26, i
            .charmap $61+i, $41+i
            .charmap $41+i, $c1+i
            .endrepeat
            .repeat 2
            nop
            .endrep
z0801:      .byte "Hello World", 13
            lda z:zlater
            lda a:z12
later:      .byte >(z0801+40), <z0801
zlater      = $40
            .end
)",
     "z12 = $0012\n"},
    {"64tass every addressing mode", SourceSyntax::tass64, false, 0, R"(; a comment line
        .include "t.lb"
        * = $0810

start   lda #$00
        lda #<message
        ldx #>message
        ldy #%1010
        lda zp_var
        lda zp_var,x
        ldx zp_var,y
        stx zp_var,y
        lda (zp_var),y
        lda (zp_var,x)
        lda abs_var
        sta abs_var,x
        sta abs_var,y
        jmp (vector)
        jmp START
        jsr chrout
        asl a
        lsr abs_var
        bne start
        beq later
        rts
later:  lda later
        lda #'A'
        lda #<later-1
        lda #>later-1
        lda #(3+4)*2-1
        lda *+3
message .text "Hi, ""you""", 13, 0, $ff
        .byte 1, 'x', "y"
        .text 'single'
        .word start, later-1, $1234
        .addr message
        .word *, *+1
        .fill 3, $ea
        .byte <later, >later
        .end
        this line stands after the end
)",
     ca65_equates},
    {"64tass zero page by the final value, forcing, logical blocks", SourceSyntax::tass64, true, 0,
     R"(        * = $0010
start   lda fwd
        lda fwd,x
        ldx fwd,y
        lda back
        lda $0012
        lda @w fwd
        lda @b $12,x
        lda @w $0012
        lda start
        sta later_equate
fwd     .byte 1
back = $20
        .fill 2
        .byte 9
        .logical $c000
inner   lda inner
        jmp inner
        .here
        lda inner
later_equate = $30
)",
     ""},
    {"64tass encoding defined by the source", SourceSyntax::tass64, false, 0, R"(        *= $1000
        .enc "petscii"
        .cdef " @", $20
        .cdef "az", $41
        .cdef "AZ", $c1
        .text "Hello World"
        .enc "kavo"
        .cdef " @", $20, "[]", $5b, "az", $41, "AZ", $c1
        .text "Hello [World]"
        lda #"a"
        .enc "none"
        .text "Hello"
)",
     ""},
    {"acme every addressing mode", SourceSyntax::acme, false, 0, R"(; a comment line
        !source "t.lb"
        * = $0810

start   lda #$00
        lda #<message
        ldx #>message
        ldy #%1010
        lda zp_var
        lda+1 zp_var,x
        ldx zp_var,y
        lda (zp_var),y
        lda (zp_var,x)
        lda abs_var
        sta abs_var,x
        sta abs_var,y
        jmp (vector)
        jmp start
        jsr CHROUT
        asl
        lsr abs_var
        bne start
        beq later
        rts
later   lda later
        lda #'A'
        lda #<later-1
        lda #>later-1
        lda #(3+4)*2-1
        lda *+3 : nop : nop   // two more statements
message !text "Hi, \"you\"", 13, 0, $ff
        !by 1, 'x'
        !pet "Hello World"
        !raw "raw"
        !wo start, later-1, $1234
        !word *, *+1
        !fill 3, $ea
        !fill 2
        !byte <later, >later
        !eof
        this line stands after the end
)",
     "zp_var = $fb\nabs_var = $c000\nvector = $0314\nCHROUT = $ffd2\n"},
    {"acme leading zeros, forward names and forcing", SourceSyntax::acme, true, 0, R"(zfb = $00fb
zfc = $fc
        * = $0010
start   lda zfb
        lda zfc
        lda zfc+0
        lda $0012
        lda $0012+0
        lda $12
        lda fwd
        lda <fwd
        lda+1 fwd
        lda+2 zfc
        ldx fwd,y
        lda (fwd),y
        lda start
fwd     !byte 1
        !pseudopc $c000 {
inner   lda inner
        }
        lda inner
        !ct pet
        !text "ab", 'c'
        !ct raw
        !text "ab"
)",
     ""},
};

// The dasm and xa cases: every form kavo writes and the usual others; for xa also its number forms,
// its comments and its blocks.
const AgreementCase dasm_xa_cases[] = {
    {"dasm every form", SourceSyntax::dasm, false, 0, R"(; a comment line
        processor 6502
        org $0810
        include "t.lb"

start   lda #$00
        lda #<message
        ldx #>message
        ldy #%1010
        lda zp_var
        lda.z zp_var,x
        ldx zp_var,y
        lda (zp_var),y
        lda (zp_var,x)
        lda abs_var
        lda.w zp_var
        sta abs_var,x
        sta abs_var,y
        jmp (vector)
        jmp start
        jsr CHROUT
        asl
        lsr abs_var
        bne start
        beq later
        rts
later   lda later
        lda fwd
        lda #<later-1
        lda #>later-1
        lda #<(later+1)
        lda #(3+4)*2-1
        lax zp_var
        isb abs_var
        asr #$0f
        sbx #$01
        lxa #$02
        shs abs_var,y
.local  bne .local
message .byte "Hi, you", 13, 0, $ff
        dc.b 1, 2
        .word start, later-1, $1234
        dc.w $5678
        ds.b 3, $ea
        ds 2
        rorg $c000
inner   lda inner
        rorg $d000
inner2  jmp inner2
        rend
        lda inner
fwd     = $12
        end
        this line stands after the end
)",
     "zp_var = $00fb\nabs_var = $c000\nvector = $0314\nCHROUT = $ffd2\n"},
    {"dasm local names and equates", SourceSyntax::dasm, false, 0, R"(        processor 6502
        org $1000
SCREEN  equ $0400
BORDER  EQU $d020
zp      = $fb
count=3
step    set 1
first   SUBROUTINE
        ldx #count
.loop   lda SCREEN,x
        sta zp
        dex
        bne .loop
        beq .done
        nop
.done   rts
second  subroutine
.loop   dey
        bne .loop
        jmp .out
.out    rts
        SUBROUTINE
.loop   inc BORDER
        bne .loop
.fill   equ $ea
        .byte .fill, step
step    set step+1
        .byte step
third   inc BORDER
1$      dex
        bne 1$
        jmp done$
done$   rts
fourth  dey
1$      bne 1$
start:  jmp start
        list off
        echo "bytes so far:", *-first, nowhere
        LIST ON
again
again   .word again, .+2, *+2
)",
     ""},
    {"dasm data and numbers as people write them", SourceSyntax::dasm, true, 0, R"(        processor 6502
        org $1000
        .byte %1010, $fF, 0377, 010, 0, 0x1f, 255, -1, -255, 'A, ';, "B", 'a+1
        lda #'A
        lda #"Z"
        lda #-2
        ldx #0100
        byte 1, 2
        word $1234, -1, $12345
        .dc 3
        dc 4, 5
        DC.B 6
        dc.l $12345678, -1
        .long 7
        long 8
        hex 01 02 ff
        HEX 0a0B0c
        ds.w 2, $1234
        ds.l 1
        .ds 1, $1ff
        ds 2, -1
        align 4
        align 8, $55
        nop     ; a comment after an instruction
 ; a comment after a blank
        .byte 9 ;no blank before it
)",
     ""},
    {"dasm origins that leave gaps, fill bytes and segments", SourceSyntax::dasm, false, 0,
     R"(        processor 6502
        seg.u zero_page
        org $80
ptr     ds 2
count   ds.w 1
flag    ds 1
        seg code
        org $1000
start   lda #<ptr
        sta count
        lda flag
        org $1008
        .byte 1
        org $100c,$ea
        .byte 2
        org $1010
        .byte 3
        seg.u zero_page
later   ds 1
        seg code
        rorg $2000
inner   .word inner
        org $1015,0
        .word inner
        rend
        org $1019,-1
        .byte 4
        seg data
        org $1020
table   .byte later
        seg.u zero_page
last    ds 1
        seg data
        .byte last
)",
     ""},
    {"dasm labels on the lines of directives that move the address", SourceSyntax::dasm, false, 0,
     R"(        processor 6502
        org $1000
        .byte 1
aligned align 4
        .word aligned
moved   org $1008,$ea
        .word moved
block   rorg $2000
        .word block
        rend
listed  list off
        .word listed
)",
     ""},
    {"dasm gaps in an object file", SourceSyntax::dasm, true, 0, R"(        processor 6502
        org $1000
        .byte 1
        org $1004
        org $1006,$11
        .byte 2
)",
     ""},
    {"dasm expressions", SourceSyntax::dasm, false, 0, R"(        processor 6502
        org $1000
VALUE   = $1234
        lda #VALUE&$ff
        ldx #[VALUE>>8]+1
        lda VALUE|1,x
        lda [VALUE&$ff],y
        .byte 1+2<<1, 1<<2+1, 4|2&1, 6&3^1, 1^3|4, 2*3%4, 7%4*2
        .byte ~0&$ff, !0, !5, [2+3]*[1+1], -[1+2]&$ff, $ff^$0f, %101&%110
        .byte <[VALUE+1], >VALUE+1, VALUE>>8&$0f, 5 % 3, 1 & 3
        .byte 3==3, 3!=2, 3=3, 2<3, 3>2, 2<=3, 4>=5, 1&&2, 0||3, 1+[2<3]
)",
     ""},
    {"dasm comments in every place", SourceSyntax::dasm, false, 0, R"(; a comment line
        processor 6502 ; after a directive
        org $1000
 ; after a blank
start   nop;no blank before it
        lda #';         ; a semicolon as a character
        .byte "a;b", 'x ; a semicolon in a string
/* a comment
   over three lines */
        lda /* within */ #1
label   /* between */ nop
/* before */ nop
        .byte 1, /* in a list */ 2
        nop ; a /* hidden by the semicolon
        jmp start /* to the end */
        nop /* over
   two lines */ nop
)",
     ""},
    {"xa every form", SourceSyntax::xa, false, 0, R"(; a comment line: with a colon
        .word $0810
        * = $0810
#include "t.lb"

start   lda #$00
        lda #<message
        ldx #>message
        ldy #%1010
        lda zp_var
        lda zp_var,x
        ldx zp_var,y
        lda (zp_var),y
        lda (zp_var,x)
        lda abs_var
        lda !zp_var
        sta abs_var,x
        sta abs_var,y
        jmp (vector)
        jmp start
        jsr CHROUT
        asl
        lsr abs_var
        bne start
        beq later
        rts
later   lda later
        lda fwd
        lda `fwd
        lda #<later-1
        lda #>later-1
        lda #<(later+1)
        lda #(3+4)*2-1
        stz zp_var
        bra start
        rmb #3,zp_var
        bbs #7,zp_var,start
        inc
        lda *+3 : nop : nop   // two more statements
message .asc "Hi, you", 13, 0, $ff
        .asc "Hello World"
        .aasc "Hello World"
        .byt 1, 2
        .word start, later-1, $1234
        .dsb 3, $ea
        .dsb 2
        * = $c000
inner   lda inner
fwd     = $12
)",
     "zp_var = $00fb\nabs_var = $c000\nvector = $0314\nCHROUT = $ffd2\n"},
    {"xa number forms, characters and strings", SourceSyntax::xa, false, 0, R"(        * = $1000
        .text
        lda #&17
        lda &0017
        ldx #&377
        .word &177777, $ABCD, %1010, 4660
        lda #"a"
        lda #'A'
        cmp #"["
        .byt "Aa", 'Aa', 'b', "b", ';', ":", '"'
        .asc 'one; two: three', "it's"
        .aasc 'Aa', "Bb"
        .byt 'a'|$80, "b"+1, 'c'-'a'
        .db 1, 2,
        .dw $1234
        .dupb 2, $ea
        .dsb 2, "a"
        .dsb 1+1, &7
        lda 0012
a       = $34
x       = $35
        asl a
        lda x,x
)",
     ""},
    {"xa comments of the preprocessor and of the assembler", SourceSyntax::xa, false, 0,
     R"(; a comment: with a colon, a ; and "quotes"
        * = $1000
/* a comment
   over three lines
   with a ; and a : */
        lda #1  /* within */ : ldx #2
        lda /* between */ #3
        nop /* from here
        to here */ : inx
        nop // a line comment : nop
        .asc "/* no comment */", "//"
        nop /* outer /* inner */ still out */ : iny
        nop ; "/* in quotes" and the line ends here
        inx
        nop ; a comment that /* opens one
        inx */ : iny
        nop /* a // cuts the close */
        still a comment */ : dex
label   /* between a label
           and its instruction */ jmp label
)",
     ""},
    {"xa #define, continued lines, several labels on a line, operands without a blank", SourceSyntax::xa,
     false, 0,
     R"(#define SCREEN $0400
#DEFINE OFFSET 2+3
#define BLACK 0 ; the colour
#define LOAD lda
#define NEXT SCREEN+1
#define TWICE nop : nop
        * = $1000
        lda #OFFSET*2
        LOAD #BLACK : ldx #1 ; the text of BLACK makes the ldx a comment
        sta SCREEN
        sta NEXT
        .asc "SCREEN", 'BLACK'
        .byt $1BLACK
        TWICE
first second nop
        jmp second
third: fourth = 4
        lda #fourth
        lda#1
        ldx$12
        lda($12),y
        .byt$01, 2, \
             3
        .asc "a long \
string"
)",
     ""},
    {"xa shifts, bit operators, comparisons and logical operators with its levels", SourceSyntax::xa, false,
     0,
     R"(        * = $0010
        .byt $1234>>8, $1234&$ff, 1<<3, $f0|$0f, $ff^$0f, 1 + 2 << 1, 8>>1+1, 1|2&3, 6&3^1
        .byt 3=3, 3<>4, 3><4, 2<3, 3>2, 2<=2, 2=<2, 3>=3, 3=>3, 4<3, 1&&2, 0||0, (1<2)*5
        .word -1&$ffff, later>>1, later&$fff0
        lda #<later>>4
        lda #>later&$ff00
        lda zp&$ff
        lda later&$ff
        ldx #zp<<1
        lda (zp|1),y
zp      = $12
later   = $1234
)",
     ""},
    {"xa blocks of local names", SourceSyntax::xa, false, 0, R"(        * = $0010
outer   nop
        .(
local   lda local
        lda outer
        lda ahead
        .(
deeper  lda local
        lda deeper
        jmp later
        .)
later   nop
ahead   nop
        .)
        .(
local   lda local
+global nop
        .(
&mid    nop
        .)
        lda mid
zp      = $20
        lda zp
        .)
        lda global
local   lda local
        jmp later2
        .(
        jmp later2
        .)
later2  rts
zp      = $1234
        lda zp
name    .(
        jmp name
        .)
)",
     ""},
};

// Shared by both tables: the test body below is written once and instantiated twice.
class Agreement : public testing::TestWithParam<AgreementCase> {
  protected:
    // Static, so it runs once before the rows of an instantiation and not before every row. The
    // two instantiations are separate suites to GoogleTest, so it runs for each of them.
    static void SetUpTestSuite() { require_real_assemblers(); }
};

// The verifier's bytes are compared with those of the real program for the same source, form and
// origin. The checks go from the real assembler's success to the verifier's errors, the length and
// then the bytes, so that the first failure names the nearest cause.
TEST_P(Agreement, VerifierWritesTheRealAssemblersFile)
{
    const AgreementCase& c = GetParam();
    // A directory of its own for each row, removed at the end of the test, so no row can pick up
    // the source, equates or output of another.
    TempDir dir;
    // Has to come before the real assembler's run: run_real_assembler is given no source text,
    // just the directory, and works on the files that this call leaves there.
    Assembly assembly = assemble_text(dir, c.syntax, c.source, c.equates, c.object_form, c.origin);
    std::vector<uint8_t> real;
    std::string log;
    // Checked before the verifier's errors: a source that the real assembler rejects is a mistake
    // in the row, and its log explains it better than the verifier's messages would.
    ASSERT_TRUE(run_real_assembler(dir, c.syntax, c.object_form, c.origin, &real, &log)) << log;
    ASSERT_TRUE(assembly.errors.empty()) << error_text(assembly);
    // Must hold before the loop, which indexes the verifier's output up to the length of the real
    // file.
    ASSERT_EQ(assembly.output.size(), real.size());
    // Stops at the first difference. One instruction assembled a byte too long shifts everything
    // behind it, so later differences would say nothing new.
    for (size_t i = 0; i < real.size(); ++i) {
        // The casts make a failure print numbers; a uint8_t would be shown as a character as well.
        // output_places runs parallel to output, so the same index leads from the differing byte
        // to the place in the source that produced it.
        ASSERT_EQ(int(assembly.output[i]), int(real[i]))
            << "output byte " << i << " made by " << place_text(assembly, assembly.output_places[i]);
    }
}

// The name of a case in test output.
std::string case_name(const testing::TestParamInfo<AgreementCase>& info)
{
    // GoogleTest accepts letters, digits and underscores in these names, so anything else becomes
    // an underscore, one for one: "xa #define, continued lines" begins as
    // xa__define__continued_lines.
    std::string name;
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold for characters beyond ASCII.
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Agreement, testing::ValuesIn(agreement_cases), case_name);
INSTANTIATE_TEST_SUITE_P(DasmXa, Agreement, testing::ValuesIn(dasm_xa_cases), case_name);

// The xa command of a ;Rebuild: line is the one the source is read as: its -M, and the character set
// that -O names (in capitals; xa passes over any other name). A source whose command the verifier
// cannot follow is refused though xa takes it.
struct RebuildCommandCase {
    // Used twice: as text in the ;Rebuild: line that the verifier reads, and split into the
    // arguments with which xa is really run. Both must come from this one string, or the test
    // would compare two different commands.
    const char* options;
    // True when xa accepts the source and the verifier must still report an error. False asks for
    // agreement, whether both refuse the source or both write the same bytes.
    bool verifier_refuses_alone;
};

// The rows vary one thing at a time: a known character set, none, another known one, a name in
// small letters that xa passes over, and a command without -M. The last row names a set with which
// the verifier is expected to give up while xa goes on.
const RebuildCommandCase rebuild_command_cases[] = {
    {"-M -O PETSCII", false},  {"-M", false},         {"-M -O ASCII", false},
    {"-M -O petscii", false},  {"-O PETSCII", false}, // without -M xa reads " xa -O ..." after the colon as a statement
    {"-M -O PETSCREEN", true},
};

TEST(XaRebuildCommand, IsTheOneTheSourceIsReadAs)
{
    // This test does not use the Agreement fixture, so it looks for its assembler itself. The skip
    // returns from the test at once, before a directory is made or a program started.
    if (!have_real_assembler(SourceSyntax::xa))
        GTEST_SKIP() << "xa missing: install the Debian package xa65";
    for (const RebuildCommandCase& c : rebuild_command_cases) {
        // The rows share one test and have no names of their own, so the options are added to
        // every failure message inside the loop.
        SCOPED_TRACE(c.options);
        // Made anew for each row: a t.bin left by an earlier row could otherwise be read as the
        // result of this one.
        TempDir dir;
        // Each part of the text reacts to an option. "Ab", 'c' and 'a' come out differently under
        // different character sets, and the colon in the last comment ends it when -M is missing,
        // which turns inx into an instruction. The output name in the ;Rebuild: line is part of
        // the comment; the run below writes t.bin.
        std::string source = std::string(";Rebuild: xa ") + c.options +
                             " -o t.rebuilt.prg t.s\n        * = $1000\n        .asc \"Ab\", 'c'\n"
                             "        lda #'a' ; a comment: inx\n";
        // Also puts the source into the directory as t.s, where the run of xa below finds it, so
        // it has to come first even for rows in which xa's result is checked before the
        // verifier's.
        Assembly assembly = assemble_text(dir, SourceSyntax::xa, source);
        std::vector<std::string> args;
        std::string options = c.options;
        // run_program uses no shell, so the options are cut at the blanks here. "-M -O PETSCII"
        // gives pieces at 0, 3 and 6; the last search finds no blank, end becomes the length 13,
        // and at becomes 14, which ends the loop. Two blanks in a row would produce an empty
        // argument.
        for (size_t at = 0; at < options.size();) {
            // The min does more than trim the last piece: find returns npos when no blank is left,
            // and npos + 1 wraps to 0, so the loop would start over without end.
            size_t end = std::min(options.find(' ', at), options.size());
            args.push_back(options.substr(at, end - at));
            at = end + 1;
        }
        for (const char* rest : {"-o", "t.bin", "t.s"})
            args.push_back(rest);
        // Started in the row's directory because t.s and t.bin are given as bare names.
        RunResult real = run_program(find_on_path("xa"), args, dir.path.string());
        // Both halves matter. The exit code shows that xa itself takes the source, so the refusal
        // that follows is the verifier's alone.
        if (c.verifier_refuses_alone) {
            EXPECT_EQ(real.exit_code, 0) << real.err;
            EXPECT_FALSE(assembly.errors.empty());
            continue;
        }
        // With no file from xa there are no bytes to compare, so agreement here means that the
        // verifier reports an error as well. The table does not say which rows end this way; xa's
        // exit code decides it.
        if (real.exit_code != 0) {
            EXPECT_FALSE(assembly.errors.empty()) << "xa refuses it:\n" << real.err;
            continue;
        }
        // An ASSERT leaves the whole test and not just this row, so the rows behind a failing one
        // are not tried.
        ASSERT_TRUE(assembly.errors.empty()) << error_text(assembly);
        // An unreadable t.bin gives an empty string, which then fails the comparison against the
        // verifier's bytes unless those are empty too.
        std::string bytes = read_file(dir.file("t.bin"));
        // Built from the iterators, so zero bytes in the output are kept and the strings are
        // compared over their full length.
        EXPECT_EQ(std::string(assembly.output.begin(), assembly.output.end()), bytes);
    }
}

} // namespace
