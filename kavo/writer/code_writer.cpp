// Instruction lines: every instruction of a code range with its label and the
// names of its operands, and the rules that keep the source reassemblable.
#include "kavo/writer/code_writer.h"

#include <cstring>
#include <string>

#include "kavo/model/call_tables.h"
#include "kavo/model/cpu.h"
#include "kavo/model/settings.h"
#include "kavo/model/tables.h"
#include "kavo/writer/data_writer.h"
#include "kavo/writer/label_use.h"
#include "kavo/writer/line_record.h"
#include "kavo/writer/listing.h"
#include "kavo/writer/source_out.h"
#include "kavo/writer/syntax.h"

namespace {

// The previous opcode before the first instruction of a range: equals no opcode.
constexpr uint16_t no_opcode = 0xFFFF;

// Last 6502 address; walks stop after it.
constexpr uint32_t last_address = 0xFFFF;

// State of write_immediate_half, kept across instructions and ranges.
bool pending_half = false;
char half_kind = '<';
uint16_t half_value = 0;

char illegal_text[16];

// The zero-page mode that an absolute mode shortens to, or illegal when none.
AddressMode zero_page_mode_of(AddressMode mode)
{
    switch (mode) {
    case AddressMode::absolute:
        return AddressMode::zero_page;
    case AddressMode::absolute_x:
        return AddressMode::zero_page_x;
    case AddressMode::absolute_y:
        return AddressMode::zero_page_y;
    default:
        return AddressMode::illegal;
    }
}

// True for an absolute-mode opcode whose mnemonic also has the matching
// zero-page form, which an assembler would pick for an operand below $0100.
bool has_zero_page_form(uint8_t op)
{
    const OpcodeEntry& entry = cpu_opcode(op);
    AddressMode short_mode = zero_page_mode_of(entry.mode);
    if (short_mode == AddressMode::illegal)
        return false;
    for (int other = 0; other < 256; ++other) {
        const OpcodeEntry& short_form = cpu_opcode(uint8_t(other));
        if (short_form.mode == short_mode && std::strcmp(short_form.mnemonic, entry.mnemonic) == 0)
            return true;
    }
    return false;
}

// Appends the instruction at at as a db line of its bytes: an opcode whose
// instruction an assembler would give another opcode.
void append_instruction_bytes(LineRecord& line, uint16_t at, uint32_t length)
{
    append_text(line, illegal_opcode_text(memory[at]));
    for (uint32_t i = 1; i < length; ++i) {
        append_text(line, ", $");
        append_hex_byte(line, memory[uint16_t(at + i)]);
    }
}

// The comment that follows an instruction whose result depends on the chip.
constexpr const char* unstable_comment = "unstable instruction";

// The map that marks loads of the given half.
const AddressBitmap& half_map(char kind)
{
    return kind == '<' ? imm_low_map : imm_high_map;
}

// The given half of value.
uint8_t half_of(uint16_t value, char kind)
{
    return kind == '<' ? uint8_t(value) : uint8_t(value >> 8);
}

// Adds the operand byte of a load of the given half to value.
uint16_t add_half(uint16_t value, char kind, uint8_t byte)
{
    return uint16_t(value + (kind == '<' ? byte : byte << 8));
}

// One db line per byte from a to end, each with its label: an instruction
// that does not fit into its range.
void write_cut_instruction(SourceOut& out, uint32_t a, uint32_t end)
{
    LineRecord line;
    for (; a <= end; ++a) {
        uint16_t address = uint16_t(a);
        append_label(line, address);
        append_text(line, illegal_opcode_text(memory[address]));
        line.address = address;
        line.byte_count = 1;
        if (settings.listing)
            append_listing(line, address, 1);
        emit_line(out, line);
    }
}

// True for a zero-page mode (zp, zp,x, zp,y) whose operand an assembler could
// take as absolute: a name not yet defined where it is used (an address of
// the program whose label line comes later) or an expression over a name.
bool needs_zero_page_mark(const OpcodeEntry& entry, uint16_t value, const char* name)
{
    if (entry.mode != AddressMode::zero_page && entry.mode != AddressMode::zero_page_x &&
        entry.mode != AddressMode::zero_page_y)
        return false;
    // rmb3 and smb3 have no other mode, and 64tass and ACME take no mark on them.
    if (std::strlen(entry.mnemonic) == 4 && entry.mnemonic[3] >= '0' && entry.mnemonic[3] <= '7')
        return false;
    if (std::strchr(name, '+') || std::strchr(name, '-'))
        return true;
    return value >= settings.load_address && value < settings.program_end && !is_placed(value);
}

// The mnemonic of an opcode in the syntax: the processor's own, unless the
// assembler knows the instruction by another name.
const char* syntax_mnemonic(const SyntaxForms& forms, uint8_t op, const OpcodeEntry& entry)
{
    for (const MnemonicName* n = forms.mnemonic_names; n && n->mnemonic; ++n)
        if (n->opcode == op && n->cpu == cpu_selection.cpu->type)
            return n->mnemonic;
    return entry.mnemonic;
}

// The texts of one opcode in the syntax and on the processor of the run,
// worked out once instead of for every instruction written.
struct OpcodeText {
    char mnemonic[12];       // the syntax's mnemonic, zero-padded
    uint8_t mnemonic_length; // 0: written the long way (a bit instruction, a long name)
    bool single_name;        // the operand template holds one "%s"
    uint8_t prefix_length;   // template characters before the "%s"
    uint8_t suffix_length;   // and after it
    char prefix[8];          // zero-padded, as the suffix
    char suffix[8];
    // The common lines made of fixed pieces; a length of 0 sends the line the long way.
    uint8_t whole_length; // an implied or accumulator instruction: its whole text
    uint8_t head_length;  // an operand instruction: mnemonic, blank and the template before the operand
    char whole[16];       // zero-padded, as the head
    char head[16];
    Reference reference; // the kind of reference its operand makes
    bool as_bytes;       // the assembler of the syntax lacks the instruction
};

// The texts of all 256 opcodes and what they were made for.
struct OpcodeTexts {
    OpcodeText rows[256];
    const SyntaxForms* forms = nullptr;
    const OpcodeEntry* opcodes = nullptr;
    CpuType cpu{};
};

// Appends length characters of a zero-padded field of size characters.
template <size_t size> void append_field(LineRecord& line, const char (&field)[size], size_t length)
{
    if (line_room(line) >= size) {
        std::memcpy(line.text + line.length, field, size); // the padding is overwritten later or cut
        line.length += length;
        return;
    }
    for (size_t i = 0; i < length; ++i)
        append_char(line, field[i]);
}

// True for the bit instructions rmb3, smb3, bbr3, bbs3 that the syntax writes "rmb 3,".
bool is_bit_number_form(const SyntaxForms& forms, const char* mnemonic)
{
    return forms.bit_number_operand && std::strlen(mnemonic) == 4 && mnemonic[3] >= '0' &&
           mnemonic[3] <= '7' &&
           (std::strncmp(mnemonic, "rmb", 3) == 0 || std::strncmp(mnemonic, "smb", 3) == 0 ||
            std::strncmp(mnemonic, "bbr", 3) == 0 || std::strncmp(mnemonic, "bbs", 3) == 0);
}

OpcodeTexts opcode_texts;

// The kind of reference an instruction makes to the address its operand names.
Reference reference_of(const OpcodeEntry& entry)
{
    static const char* const writes[] = {"sta", "stx", "sty", "stz", "sax", "sha", "shx", "shy", "tas"};
    static const char* const modifies[] = {"asl", "lsr", "rol", "ror", "inc", "dec", "trb", "tsb",
                                           "slo", "rla", "sre", "rra", "dcp", "isc", "rmb", "smb"};
    if (entry.mode == AddressMode::relative || entry.mode == AddressMode::zero_page_relative)
        return Reference::branch;
    if (std::strcmp(entry.mnemonic, "jsr") == 0)
        return Reference::call;
    if (std::strcmp(entry.mnemonic, "jmp") == 0) // through a vector: the vector is read
        return entry.mode == AddressMode::absolute ? Reference::jump : Reference::read;
    for (const char* name : writes)
        if (std::strcmp(entry.mnemonic, name) == 0)
            return Reference::write;
    for (const char* name : modifies)
        if (std::strncmp(entry.mnemonic, name, 3) == 0)
            return Reference::modify;
    return Reference::read;
}

// Fills opcode_texts for the syntax and the processor in force.
[[gnu::noinline]] void build_opcode_texts(const SyntaxForms& forms)
{
    OpcodeTexts& texts = opcode_texts;
    for (int code = 0; code < 256; ++code) {
        const OpcodeEntry& entry = cpu_selection.opcodes[code];
        OpcodeText row{};
        row.reference = reference_of(entry);
        row.as_bytes = entry.legal && syntax_lacks_opcode(forms, uint8_t(code));
        const char* mnemonic = syntax_mnemonic(forms, uint8_t(code), entry);
        size_t length = std::strlen(mnemonic);
        if (length < sizeof row.mnemonic && !is_bit_number_form(forms, mnemonic)) {
            std::memcpy(row.mnemonic, mnemonic, length);
            row.mnemonic_length = uint8_t(length);
        }
        const char* format = entry.operand_format;
        const char* name_at = std::strstr(format, "%s");
        if (name_at && !std::strstr(name_at + 2, "%s") && size_t(name_at - format) < sizeof row.prefix &&
            std::strlen(name_at + 2) < sizeof row.suffix) {
            row.single_name = true;
            row.prefix_length = uint8_t(name_at - format);
            std::memcpy(row.prefix, format, row.prefix_length);
            row.suffix_length = uint8_t(std::strlen(name_at + 2));
            std::memcpy(row.suffix, name_at + 2, row.suffix_length);
        }
        if (row.mnemonic_length != 0 && entry.legal && entry.note != OpcodeNote::alternative) {
            // What the instruction writer appends piece by piece, joined here once.
            LineRecord joined;
            append_field(joined, row.mnemonic, row.mnemonic_length);
            if (entry.operand_bytes == 0) {
                bool accumulator = format[0] != '\0';
                if (forms.implied_blank || (accumulator && forms.accumulator_operand))
                    append_char(joined, ' ');
                if (forms.accumulator_operand)
                    append_text(joined, format);
                if (joined.length <= sizeof row.whole) {
                    std::memcpy(row.whole, joined.text, joined.length);
                    row.whole_length = uint8_t(joined.length);
                }
            } else if (row.single_name || std::strncmp(format, "#$", 2) == 0) {
                append_char(joined, ' ');
                if (row.single_name)
                    append_field(joined, row.prefix, row.prefix_length);
                else
                    append_text(joined, "#$");
                if (joined.length <= sizeof row.head) {
                    std::memcpy(row.head, joined.text, joined.length);
                    row.head_length = uint8_t(joined.length);
                }
            }
        }
        texts.rows[code] = row;
    }
    texts.forms = &forms;
    texts.opcodes = cpu_selection.opcodes;
    texts.cpu = cpu_selection.cpu->type;
}

// The rows of all opcodes for the syntax and the processor in force, rebuilt when either changed.
const OpcodeText* opcode_texts_for(const SyntaxForms& forms)
{
    if (opcode_texts.forms != &forms || opcode_texts.opcodes != cpu_selection.opcodes ||
        opcode_texts.cpu != cpu_selection.cpu->type)
        build_opcode_texts(forms);
    return opcode_texts.rows;
}

// Appends a mnemonic with the given mark of the syntax after it (ACME's "+1")
// and the blank before the operand. A bit instruction rmb3, smb3, bbr3, bbs3
// is written "rmb 3," where the syntax wants the bit as an operand.
void append_mnemonic(LineRecord& line, const SyntaxForms& forms, const OpcodeText& text, uint8_t op,
                     const OpcodeEntry& entry, const char* suffix)
{
    if (text.mnemonic_length != 0) {
        append_field(line, text.mnemonic, text.mnemonic_length);
        if (*suffix != '\0')
            append_text(line, suffix);
        append_char(line, ' ');
        return;
    }
    const char* mnemonic = syntax_mnemonic(forms, op, entry);
    if (is_bit_number_form(forms, mnemonic)) {
        append_text(line, std::string(mnemonic, 3).c_str());
        append_char(line, ' ');
        append_text(line, forms.bit_number_prefix);
        append_char(line, mnemonic[3]);
        append_char(line, ',');
        return;
    }
    append_text(line, mnemonic);
    append_text(line, suffix);
    append_char(line, ' ');
}

// Appends the operand template filled with the name of address at its "%s", as the template itself
// would print it.
void append_operand(LineRecord& line, const char* format, const char* name, uint16_t address)
{
    line.operand_begin = uint16_t(line.length);
    for (const char* f = format; *f; ++f) {
        if (f[0] == '%' && f[1] == 's') {
            append_name(line, name, address);
            ++f;
        } else {
            append_char(line, *f);
        }
    }
}

// The same for op's template in the syntax, through its worked-out texts.
void append_operand(LineRecord& line, const OpcodeText& text, const char* format, const char* name,
                    uint16_t address)
{
    if (!text.single_name) {
        append_operand(line, format, name, address);
        return;
    }
    line.operand_begin = uint16_t(line.length);
    append_field(line, text.prefix, text.prefix_length);
    append_name(line, name, address);
    append_field(line, text.suffix, text.suffix_length);
}

// The same with the name of the operand address value, written straight into the line.
void append_named_operand(LineRecord& line, const OpcodeText& text, const char* format, uint16_t value)
{
    if (!text.single_name) {
        append_operand(line, format, operand_name(value), value);
        return;
    }
    line.operand_begin = uint16_t(line.length);
    append_field(line, text.prefix, text.prefix_length);
    append_operand_name(line, value);
    append_field(line, text.suffix, text.suffix_length);
}

// Appends mnemonic and operand of an instruction whose operand is the name of
// the address value, without a mark: the joined head where there is one.
[[gnu::always_inline]] inline void append_named_instruction(LineRecord& line, const SyntaxForms& forms,
                                                            const OpcodeText& text, uint8_t op,
                                                            const OpcodeEntry& entry, uint16_t value)
{
    if (text.head_length == 0 || !text.single_name) {
        append_mnemonic(line, forms, text, op, entry, "");
        append_named_operand(line, text, entry.operand_format, value);
        return;
    }
    append_field(line, text.head, text.head_length);
    line.operand_begin = uint16_t(line.length - text.prefix_length);
    append_operand_name(line, value);
    append_field(line, text.suffix, text.suffix_length);
}

// The end of a text parameter from addr on: the first byte that ends the run
// of bytes for which in_run holds, or $FFFF when none does.
template <typename InRun> uint32_t text_parameter_end(uint16_t addr, InRun in_run)
{
    uint32_t a = addr;
    while (a <= last_address && in_run(memory[a]))
        ++a;
    return a <= last_address ? a : last_address;
}

} // namespace

const char* illegal_opcode_text(uint8_t byte)
{
    // The usual form, a directive and "$%02x", without a formatted print.
    const char* format = current_syntax().illegal_byte_format;
    const char* digits = std::strchr(format, '%');
    size_t prefix = digits ? size_t(digits - format) : 0;
    if (digits && std::strcmp(digits, "%02x") == 0 && prefix + 3 <= sizeof illegal_text) {
        std::memcpy(illegal_text, format, prefix);
        std::memcpy(illegal_text + prefix, &hex_digit_pairs[2 * byte], 2);
        illegal_text[prefix + 2] = '\0';
        return illegal_text;
    }
    std::snprintf(illegal_text, sizeof illegal_text, format, byte);
    return illegal_text;
}

bool write_immediate_half(LineRecord& line, uint8_t op, uint16_t pc, uint16_t end)
{
    const char* mnemonic = syntax_mnemonic(current_syntax(), op, cpu_opcode(op));
    uint8_t operand = memory[uint16_t(pc + 1)];
    // A load of an address pair names the address its partner completes.
    if (const AddressPairEntry* pair = find_named_address_pair(pc)) {
        uint16_t value = pair_address(*pair);
        append_text(line, mnemonic);
        append_char(line, ' ');
        line.operand_begin = uint16_t(line.length);
        append_char(line, '#');
        line.reference = Reference::half;
        append_address_half(line, pc == pair->low_load ? '<' : '>', operand_name(value), value);
        return true;
    }
    if (!pending_half) {
        if (test(imm_low_map, pc)) {
            half_value = operand;
            half_kind = '<';
        } else if (test(imm_high_map, pc)) {
            half_value = uint16_t(operand << 8);
            half_kind = '>';
        } else {
            half_value = 0;
            return false;
        }
        bool single = test(imm_single_map, pc);
        if (!single) {
            char other = half_kind == '<' ? '>' : '<';
            uint32_t a = pc;
            while (a <= end && !test(half_map(other), uint16_t(a)))
                ++a;
            if (a > end)
                return false;
            half_value = add_half(half_value, other, memory[uint16_t(a + 1)]);
        }
        append_text(line, mnemonic);
        append_char(line, ' ');
        line.operand_begin = uint16_t(line.length);
        append_char(line, '#');
        line.reference = Reference::half;
        append_address_half(line, half_kind, operand_name(half_value), half_value);
        pending_half = !single;
        return true;
    }
    char expected = half_kind == '<' ? '>' : '<';
    if (!test(half_map(expected), pc))
        return false;
    half_kind = expected;
    append_text(line, mnemonic);
    append_char(line, ' ');
    line.operand_begin = uint16_t(line.length);
    append_char(line, '#');
    if (operand == half_of(half_value, half_kind)) {
        line.reference = Reference::half;
        append_address_half(line, half_kind, operand_name(half_value), half_value);
    } else {
        append_char(line, '$');
        append_hex_byte(line, operand);
    }
    pending_half = false;
    half_value = 0;
    return true;
}

uint32_t write_inline_params(SourceOut& out, uint16_t addr, uint16_t target, uint16_t last)
{
    const InlineCallEntry* call = find_inline_call(target);
    if (!call || addr > last)
        return 0;
    uint32_t end;
    switch (call->inline_kind) {
    case '+':
        end = text_parameter_end(addr, [](uint8_t v) { return v >= 0x80; });
        break;
    case '-':
        end = text_parameter_end(addr, [](uint8_t v) { return v < 0x80; });
        break;
    case '0':
        end = text_parameter_end(addr, [](uint8_t v) { return v != 0x00; });
        break;
    case 'b':
        write_byte_range(out, addr, addr, type_b_hex);
        return 1;
    case 'w': {
        uint16_t word_end = addr < last ? uint16_t(addr + 1) : addr;
        write_word_range(out, addr, word_end, type_w, Reference::parameter);
        return word_end - addr + 1u;
    }
    default:
        return 0;
    }
    // The bytes behind the code range belong to the next range, which writes them.
    if (end > last)
        end = last;
    // The text ends where the parameter ends, not at a terminator of its own.
    write_text_range(out, addr, uint16_t(end), type_s);
    return end - addr + 1;
}

void write_code_range(SourceOut& out, uint16_t start, uint16_t end_address)
{
    uint32_t pc = start;
    uint32_t end = end_address;
    uint16_t previous = no_opcode;
    const SyntaxForms& forms = current_syntax();
    const OpcodeText* texts = opcode_texts_for(forms);
    LineRecord line;
    // Labels are looked for ahead, a word of the map at a time: writing a line
    // clears the bit of its own label only, and the next label is looked for
    // again when an instruction or an inline parameter has passed it.
    uint32_t next_label = next_set(label_map, pc, end);
    while (pc <= end) {
        uint16_t at = uint16_t(pc);
        uint8_t op = memory[at];
        const OpcodeEntry& entry = cpu_opcode(op);
        uint32_t length = entry.operand_bytes + 1u;
        if (pc + length - 1 > end) {
            write_cut_instruction(out, pc, end);
            break;
        }
        if (next_label < pc)
            next_label = next_set(label_map, pc, end);
        if (pc == next_label)
            append_marked_label(line, at);
        else
            append_blank_label(line);
        uint16_t value = 0;
        bool flow_ends = false;
        if (entry.note == OpcodeNote::alternative || texts[op].as_bytes) {
            append_instruction_bytes(line, at, length);
            flow_ends = entry.flow_end == 1;
        } else if (entry.operand_bytes == 0) {
            if (!entry.legal) {
                append_text(line, illegal_opcode_text(op));
            } else {
                const OpcodeText& text = texts[op];
                if (text.whole_length != 0) {
                    append_field(line, text.whole, text.whole_length);
                } else {
                    if (text.mnemonic_length != 0)
                        append_field(line, text.mnemonic, text.mnemonic_length);
                    else
                        append_text(line, syntax_mnemonic(forms, op, entry));
                    bool accumulator = entry.operand_format[0] != '\0';
                    if (forms.implied_blank || (accumulator && forms.accumulator_operand))
                        append_char(line, ' ');
                    if (forms.accumulator_operand)
                        append_text(line, entry.operand_format);
                }
                flow_ends = entry.flow_end == 1;
            }
        } else if (entry.operand_bytes == 1) {
            value = memory[uint16_t(at + 1)];
            bool written = false;
            if (op == op_bit_zero_page && test(label_map, uint16_t(at + 1))) {
                append_text(line, illegal_opcode_text(op));
                length = 1;
                written = true;
            } else if (op == op_lda_immediate || op == op_ldy_immediate || op == op_ldx_immediate) {
                written = write_immediate_half(line, op, at, uint16_t(end));
                if (!written) {
                    append_text(line, entry.mnemonic);
                    append_text(line, " #$");
                    append_hex_byte(line, uint8_t(value));
                    written = true;
                }
            }
            if (!written && entry.mode == AddressMode::relative) {
                int32_t target = int32_t(at) + 2 + int8_t(uint8_t(value));
                if (target < 0 || target > int32_t(last_address)) {
                    // A branch across $FFFF/$0000, which an assembler cannot express.
                    append_text(line, illegal_opcode_text(op));
                    append_text(line, ", $");
                    append_hex_byte(line, uint8_t(value));
                    written = true;
                } else {
                    value = uint16_t(target);
                }
            }
            if (!written) {
                const OpcodeText& text = texts[op];
                line.reference = text.reference;
                if (std::strncmp(entry.operand_format, "#$", 2) == 0) {
                    if (text.head_length != 0) {
                        append_field(line, text.head, text.head_length);
                    } else {
                        append_mnemonic(line, forms, text, op, entry, "");
                        append_text(line, "#$");
                    }
                    line.operand_begin = uint16_t(line.length - 2);
                    append_hex_byte(line, uint8_t(value));
                } else {
                    if (!forms.forces_modes) {
                        // No zero-page mark to decide: the name goes straight into the line.
                        append_named_instruction(line, forms, text, op, entry, value);
                    } else {
                        const char* name = operand_name(value);
                        bool mark = needs_zero_page_mark(entry, value, name);
                        append_mnemonic(line, forms, texts[op], op, entry,
                                        mark ? forms.zero_page_suffix : "");
                        if (mark)
                            append_text(line, forms.zero_page_prefix);
                        append_operand(line, texts[op], entry.operand_format, name, value);
                    }
                }
                if (entry.note == OpcodeNote::unstable)
                    append_comment(line, unstable_comment);
                flow_ends = (entry.flow_end || is_branch(op)) && ends_flow(op, previous, at) == 1;
            }
        } else if (entry.mode == AddressMode::zero_page_relative) {
            uint8_t zero_page = memory[uint16_t(at + 1)];
            int32_t target = int32_t(at) + 3 + int8_t(memory[uint16_t(at + 2)]);
            if (target < 0 || target > int32_t(last_address)) {
                // A branch across $FFFF/$0000, which an assembler cannot express.
                append_instruction_bytes(line, at, length);
            } else {
                append_mnemonic(line, forms, texts[op], op, entry, "");
                line.operand_begin = uint16_t(line.length);
                line.reference = Reference::read;
                append_name(line, operand_name(zero_page), zero_page);
                append_char(line, ',');
                line.reference = Reference::branch;
                append_name(line, operand_name(uint16_t(target)), uint16_t(target));
            }
        } else {
            value = uint16_t(memory[uint16_t(at + 1)] | memory[uint16_t(at + 2)] << 8);
            bool zero_page_operand = value < 0x100 && has_zero_page_form(op);
            if (op == op_bit_absolute && test(label_map, uint16_t(at + 1))) {
                append_text(line, illegal_opcode_text(op));
                length = 1;
            } else if (zero_page_operand && !forms.forces_modes) {
                append_text(line, illegal_opcode_text(op));
                append_text(line, ", $");
                append_hex_byte(line, memory[uint16_t(at + 1)]);
                append_text(line, ", $");
                append_hex_byte(line, memory[uint16_t(at + 2)]);
            } else {
                line.reference = texts[op].reference;
                if (!zero_page_operand) {
                    append_named_instruction(line, forms, texts[op], op, entry, value);
                } else {
                    append_mnemonic(line, forms, texts[op], op, entry, forms.absolute_suffix);
                    append_text(line, forms.absolute_prefix);
                    append_named_operand(line, texts[op], entry.operand_format, value);
                }
                if (entry.note == OpcodeNote::unstable)
                    append_comment(line, unstable_comment);
                bool jump_run =
                    op == op_jmp_absolute && memory[uint16_t(at + 3)] == op_jmp_absolute && pc + 3 < end;
                flow_ends =
                    !jump_run && (entry.flow_end || is_branch(op)) && ends_flow(op, previous, at) == 1;
            }
        }
        line.address = at;
        line.byte_count = length;
        if (settings.listing)
            append_listing(line, at, length);
        emit_line(out, line);
        if (flow_ends)
            emit_blank(out);
        pc += length;
        previous = op;
        if (op == op_jsr && length == 3 && pc <= last_address && test(inline_call_map, value))
            pc += write_inline_params(out, uint16_t(pc), value, uint16_t(end));
    }
    emit_blank(out);
}

void reset_code_writer()
{
    pending_half = false;
    half_kind = '<';
    half_value = 0;
}
