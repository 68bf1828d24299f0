// The syntax rows: kavo's own dialect and the notations of ca65, 64tass, ACME,
// dasm and xa, each tried with the assembler so that the source rebuilds the file.
#include "kavo/writer/syntax.h"

#include <cstring>
#include <strings.h>

#include "kavo/model/opcode_table.h"
#include "kavo/writer/line_record.h"

namespace {

// Holds what differs between the assemblers as one constant row each, and answers questions that
// need a row together with the chosen processor. lookup_syntax turns a name into a Syntax value,
// and syntax_forms and current_syntax turn such a value into a row by using it as the index. The
// functions read settings and cpu_selection at each call and change neither, so both must be set
// before the answers count. Lists in the rows end with a nullptr entry, so an empty list such as
// this one is still a valid pointer to walk.
const char* const no_lines[] = {nullptr};

// ca65 has no PETSCII of its own without a target: the source maps kavo's
// a-z back to $41-$5a and A-Z to $c1-$da.
const char* const ca65_petscii_setup[] = {
    ".repeat 26, letter",
    ".charmap $61+letter, $41+letter",
    ".charmap $41+letter, $c1+letter",
    ".endrepeat",
    nullptr,
};

// 64tass reads the source as raw bytes; an encoding of its own does the same mapping.
const char* const tass64_petscii_setup[] = {
    ".enc \"petscii\"",
    ".cdef \" @\", $20, \"[]\", $5b, \"az\", $41, \"AZ\", $c1",
    nullptr,
};

// The null mnemonic alone ends a list; the processor and opcode beside it are only filler. A real
// entry therefore must have a mnemonic, and every list needs this last element.
const MnemonicName no_names[] = {{CpuType::nmos_6502, 0, nullptr}};

// ACME's names of two undocumented instructions.
const MnemonicName acme_names[] = {
    {CpuType::nmos_6502x, 0xcb, "sbx"},
    {CpuType::nmos_6502x, 0xab, "lxa"},
    {CpuType::nmos_6502, 0, nullptr},
};

// dasm's names of the undocumented instructions that kavo names otherwise.
const MnemonicName dasm_names[] = {
    {CpuType::nmos_6502x, 0x4b, "asr"}, {CpuType::nmos_6502x, 0xcb, "sbx"}, {CpuType::nmos_6502x, 0xab, "lxa"},
    {CpuType::nmos_6502x, 0x9b, "shs"}, {CpuType::nmos_6502x, 0xe3, "isb"}, {CpuType::nmos_6502x, 0xe7, "isb"},
    {CpuType::nmos_6502x, 0xef, "isb"}, {CpuType::nmos_6502x, 0xf3, "isb"}, {CpuType::nmos_6502x, 0xf7, "isb"},
    {CpuType::nmos_6502x, 0xfb, "isb"}, {CpuType::nmos_6502x, 0xff, "isb"}, {CpuType::nmos_6502, 0, nullptr},
};

// The Rockwell 65C02 that xa knows has no WAI and no STP.
const char* const xa_missing[] = {"wai", "stp", nullptr};

// The rows stand in the order of the Syntax values, and their fields are filled by position. A new
// field must go into every row at the same place: among neighbours of one type, a slip compiles
// and shifts the meaning of what follows. Numbered printf arguments let one value appear more than
// once: ca65's load origin with $0801 gives ".word $0801" and, on the next line, ".org $0801". The
// blanks after each "\n" indent the further lines, which the caller's own indentation does not
// reach.
const SyntaxForms forms_table[] = {
    {
        "kavo",   "", "db", "dw", "db", "db", "db  $%02x", "include %s", ".end",   "", "",
        "",       "", "",   "",   "",   "",   "",          "",           no_lines, "", "",
        true,  // accumulator_operand
        true,  // implied_blank
        false, // strict_strings
        false, // bracket_halves
        false, // short_zero_page_equates
        false, // renames_reserved
        false, // case_blind_names
        false, // forces_modes
        false, // writes_origin
        false, // bit_number_operand
        no_names, "", "", "", PetsciiText::full, no_lines, "", "",
        false,
        false,
    },
    {
        "ca65",
        ":",
        ".byte",
        ".word",
        ".byte",
        ".byte",
        ".byte $%02x",
        ".include \"%s\"",
        ".end",
        "",
        "z:",
        "",
        "a:",
        ".res %u, $%02x",
        ".word $%1$04x\n            .org $%1$04x",
        ".word $%1$04x\n            .org $0000",
        "",
        ".org $%1$04x",
        ".org $%1$04x",
        ca65_petscii_setup,
        "ca65 -o %1$s.ca65.o %1$s.a && ld65 -C %1$s.cfg -o %2$s %1$s.ca65.o",
        "ca65 -o %1$s.ca65.o %1$s.a && ld65 -C %1$s.cfg -o %2$s %1$s.ca65.o",
        true,
        false,
        true,
        true,
        false,
        true,
        false,
        true,
        true,
        false,
        no_names,
        ".setcpu \"6502X\"",
        ".setcpu \"65C02\"",
        "",
        PetsciiText::full,
        no_lines,
        ".org $%1$04x",
        "ca65 -o %1$s.ca65.o %1$s.a && ld65 -C %1$s.cfg -o %2$s %1$s.ca65.o",
        false,
        false,
    },
    {
        "64tass",
        "",
        ".byte",
        ".word",
        ".text",
        ".text",
        ".byte $%02x",
        ".include \"%s\"",
        ".end",
        "",
        "@b ",
        "",
        "@w ",
        ".fill %u, $%02x",
        "* = $%1$04x",
        "* = $0000\n            .word $%1$04x\n            .logical $0000",
        ".endlogical",
        "* = $%1$04x",
        ".endlogical\n            * = $%1$04x + 2\n            .logical $%1$04x",
        tass64_petscii_setup,
        "64tass -q -o %2$s %1$s.a",
        "64tass -q -b -o %2$s %1$s.a",
        true,
        false,
        true,
        true,
        false,
        true,
        true,
        true,
        true,
        true,
        no_names,
        ".cpu \"6502i\"",
        ".cpu \"w65c02\"",
        "",
        PetsciiText::full,
        no_lines,
        "* = $%1$04x",
        "64tass -q -b -o %2$s %1$s.a",
        false,
        false,
    },
    {
        "acme",
        "",
        "!byte",
        "!word",
        "!pet",
        "!raw",
        "!byte $%02x",
        "!source \"%s\"",
        "!eof",
        "+1",
        "",
        "+2",
        "",
        "!fill %u, $%02x",
        "* = $%1$04x",
        "* = $0000\n            !word $%1$04x\n            !pseudopc $0000 {",
        "}",
        "* = $%1$04x",
        "}\n            * = $%1$04x + 2\n            !pseudopc $%1$04x {",
        no_lines,
        "acme -f cbm -o %2$s %1$s.a",
        "acme -f plain -o %2$s %1$s.a",
        false,
        false,
        true,
        true,
        true,
        true,
        false,
        true,
        true,
        false,
        acme_names,
        "!cpu 6510",
        "!cpu w65c02",
        "",
        PetsciiText::full,
        no_lines,
        "* = $%1$04x",
        "acme -f plain -o %2$s %1$s.a",
        false,
        false,
    },
    {
        "dasm",
        "",
        ".byte",
        ".word",
        ".byte",
        ".byte",
        ".byte $%02x",
        "include \"%s\"",
        "end",
        ".z",
        "",
        ".w",
        "",
        "ds.b %u, $%02x",
        "processor 6502\n            org $%1$04x",
        "processor 6502\n            org $0000\n            .word $%1$04x\n            rorg $0000",
        "rend",
        "rorg $%1$04x",
        "rorg $%1$04x",
        no_lines,
        "dasm %1$s.a -f1 -o%2$s",
        "dasm %1$s.a -f3 -o%2$s",
        false,
        false,
        true,
        true,
        false,
        true,
        false,
        true,
        true,
        false,
        dasm_names,
        "",
        nullptr,
        "",
        PetsciiText::none,
        no_lines,
        "processor 6502\n            org $%1$04x",
        "dasm %1$s.a -f3 -o%2$s",
        false,
        true,
    },
    {
        "xa",
        "",
        ".byt",
        ".word",
        ".asc",
        ".aasc",
        ".byt $%02x",
        "#include \"%s\"",
        "",
        "",
        "`",
        "",
        "!",
        ".dsb %u, $%02x",
        ".word $%1$04x\n            * = $%1$04x",
        "* = $0000\n            .word $%1$04x\n            * = $0000",
        "",
        "* = $%1$04x",
        "* = $%1$04x",
        no_lines,
        "xa -M -O PETSCII -o %2$s %1$s.a",
        "xa -M -O PETSCII -o %2$s %1$s.a",
        false,
        false,
        true,
        true,
        false,
        true,
        false,
        true,
        true,
        true,
        no_names,
        nullptr,
        "",
        "#",
        PetsciiText::lower_case,
        xa_missing,
        "* = $%1$04x",
        "xa -M -O PETSCII -o %2$s %1$s.a",
        true,
        false,
    },
};

constexpr int syntax_count = int(sizeof forms_table / sizeof forms_table[0]);
// Catches a row added or dropped without a matching change here, but not two rows in the wrong
// order, which would give a syntax the forms of another.
static_assert(syntax_count == 6, "one row per Syntax value");

// Every mnemonic of the 6502, its undocumented opcodes and the 65C02, and the
// register names: the other assemblers read these as their own words.
const char* const reserved_names[] = {
    "adc",  "and",  "asl",  "bcc",  "bcs",  "beq",  "bit",  "bmi",  "bne",  "bpl",  "brk",  "bvc",  "bvs",
    "clc",  "cld",  "cli",  "clv",  "cmp",  "cpx",  "cpy",  "dec",  "dex",  "dey",  "eor",  "inc",  "inx",
    "iny",  "jmp",  "jsr",  "lda",  "ldx",  "ldy",  "lsr",  "nop",  "ora",  "pha",  "php",  "pla",  "plp",
    "rol",  "ror",  "rti",  "rts",  "sbc",  "sec",  "sed",  "sei",  "sta",  "stx",  "sty",  "tax",  "tay",
    "tsx",  "txa",  "txs",  "tya",  "bra",  "phx",  "phy",  "plx",  "ply",  "stz",  "trb",  "tsb",  "wai",
    "stp",  "bbr0", "bbr1", "bbr2", "bbr3", "bbr4", "bbr5", "bbr6", "bbr7", "bbs0", "bbs1", "bbs2", "bbs3",
    "bbs4", "bbs5", "bbs6", "bbs7", "rmb0", "rmb1", "rmb2", "rmb3", "rmb4", "rmb5", "rmb6", "rmb7", "smb0",
    "smb1", "smb2", "smb3", "smb4", "smb5", "smb6", "smb7", "lax",  "sax",  "dcp",  "dcm",  "isc",  "isb",
    "ins",  "slo",  "aso",  "rla",  "sre",  "lse",  "rra",  "anc",  "alr",  "asr",  "arr",  "sbx",  "axs",
    "las",  "lar",  "lae",  "xaa",  "ane",  "ahx",  "sha",  "axa",  "shx",  "shy",  "tas",  "shs",  "xas",
    "say",  "kil",  "jam",  "hlt",  "dop",  "top",  "skb",  "skw",  "lxa",  "usbc", "a",    "x",    "y",
    "s",    "z",
};

} // namespace

// Both nullptr and "" come out as "", so a caller cannot tell them apart here. In the row they
// differ: "" means that no line is needed, nullptr that syntax_lacks_opcode sends the processor's
// own opcodes out as bytes. A plain 6502 takes the default branch and gets no line.
const char* cpu_line(const SyntaxForms& forms)
{
    const char* line = "";
    switch (cpu_selection.cpu->type) {
    case CpuType::nmos_6502x:
        line = forms.cpu_line_6502x;
        break;
    case CpuType::cmos_65c02:
        line = forms.cpu_line_65c02;
        break;
    default:
        break;
    }
    return line ? line : "";
}

bool syntax_lacks_opcode(const SyntaxForms& forms, uint8_t opcode)
{
    const OpcodeEntry& entry = cpu_opcode(opcode);
    const OpcodeEntry& documented = opcode_table[opcode];
    // True when the chosen processor reads the opcode otherwise than the documented 6502. With
    // dasm, whose 65C02 line is nullptr, $80 (bra) is such an opcode and becomes bytes, while $a9
    // (lda) means the same on both and keeps its mnemonic.
    bool own = !documented.legal || documented.mode != entry.mode ||
               std::strcmp(documented.mnemonic, entry.mnemonic) != 0;
    switch (cpu_selection.cpu->type) {
    case CpuType::nmos_6502x:
        if (!forms.cpu_line_6502x && own)
            return true;
        break;
    case CpuType::cmos_65c02:
        if (!forms.cpu_line_65c02 && own)
            return true;
        break;
    default:
        break;
    }
    // Applies even when the processor line exists: xa has one for the 65C02, so bra passes the
    // switch, but wai and stp are caught here. The comparison minds letter case, so the list must
    // spell names as the opcode table does.
    for (const char* const* name = forms.missing_mnemonics; *name; ++name)
        if (std::strcmp(*name, entry.mnemonic) == 0)
            return true;
    return false;
}

const SyntaxForms& syntax_forms(Syntax syntax)
{
    return forms_table[static_cast<int>(syntax)];
}

const SyntaxForms& current_syntax()
{
    return forms_table[static_cast<int>(settings.syntax)];
}

// The row index doubles as the enum value, which relies on the order of forms_table. When no name
// matches, syntax keeps the value it had.
bool lookup_syntax(const char* name, Syntax& syntax)
{
    for (int i = 0; i < syntax_count; ++i) {
        if (strcasecmp(forms_table[i].name, name) == 0) {
            syntax = static_cast<Syntax>(i);
            return true;
        }
    }
    return false;
}

bool is_reserved_name(const char* name, unsigned length)
{
    // The length test must stand beside the comparison, which looks only at the first length
    // characters: without it the label "c" would match "clc". With it "LDA" is reserved and "lda1"
    // is not. The name needs no terminator, as no more than length characters are read.
    for (const char* reserved : reserved_names)
        if (std::strlen(reserved) == length && strncasecmp(reserved, name, length) == 0)
            return true;
    return false;
}

void append_address_half(LineRecord& line, char kind, const char* name, uint16_t address)
{
    append_char(line, kind);
    // Where < and > bind tighter than + and -, the brackets make the sum come first. With name at
    // $10ff, <(name+1) is $00, but (<name)+1 would be $100 and no longer fit a byte. A plain name
    // needs none, and the closing bracket follows the same flag.
    bool bracket = current_syntax().bracket_halves && (std::strchr(name, '+') || std::strchr(name, '-'));
    if (bracket)
        append_char(line, '(');
    append_name(line, name, address);
    if (bracket)
        append_char(line, ')');
}
