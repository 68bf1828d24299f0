// The instruction reader: the operand of an instruction, its addressing mode and
// the choice between zero page and absolute as the dialect's assembler makes it.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kavo/verify/assembler_state.h"
#include "kavo/verify/text_scan.h"

namespace verify_detail {

namespace {

// A name that a dialect gives an instruction of kavo's tables differently.
struct MnemonicAlias {
    // An alias counts for this dialect alone: the word is compared only where syntax equals that
    // of the rules in force.
    SourceSyntax syntax;
    std::string_view name;       // in the dialect, lower case
    std::string_view table_name; // in kavo's instruction table
};

// These are consulted after the word itself has failed in find_mnemonic, so a table that knows the
// dialect's own name wins. An alias also needs its table_name in as.opcodes; where that is absent,
// the word is not an instruction.
const MnemonicAlias mnemonic_aliases[] = {
    {SourceSyntax::acme, "sbx", "axs"}, // $cb
    {SourceSyntax::acme, "lxa", "lax"}, // $ab, lax immediate
    {SourceSyntax::dasm, "asr", "alr"}, // $4b
    {SourceSyntax::dasm, "sbx", "axs"}, // $cb
    {SourceSyntax::dasm, "lxa", "lax"}, // $ab, lax immediate
    {SourceSyntax::dasm, "shs", "tas"}, // $9b
    {SourceSyntax::dasm, "isb", "isc"},
};

// dasm's forcing after a mnemonic: 1 for ".z" and ".b", 2 for ".w", 0 for none.
int dasm_force(std::string_view word)
{
    // The length test comes first because size() - 2 would wrap for a shorter word. The shortest
    // word accepted is one character, a dot and the size letter.
    if (word.size() < 3 || word[word.size() - 2] != '.')
        return 0;
    // For "lda.w" the last letter gives 2 and for "lda.Z" 1; "lda.x" has the dot in the right
    // place but gives 0, and the callers then leave the suffix on the word.
    char size = ascii_lower(word.back());
    return size == 'z' || size == 'b' ? 1 : size == 'w' ? 2 : 0;
}

// True for the instructions of kavo's tables that xa does not take: WAI, STP
// and the bit instructions with the bit number in their name.
bool xa_lacks(std::string_view word)
{
    std::string low = lower(word);
    if (low == "wai" || low == "stp")
        return true;
    // Just four characters ending in 0 to 7 match: "bbr7" does, "bbr8" and plain "bbr" do not. The
    // three-letter form must pass here, because assemble_operation reads xa's "#3" bit number
    // later.
    return low.size() == 4 && low[3] >= '0' && low[3] <= '7' &&
           (low.rfind("rmb", 0) == 0 || low.rfind("smb", 0) == 0 || low.rfind("bbr", 0) == 0 ||
            low.rfind("bbs", 0) == 0);
}

// What one instruction chose in the pass that decides sizes.
enum Decision : uint8_t { undecided = 0, chose_zero_page = 1, chose_absolute = 2, chose_forward = 4 };

// Forcing written in front of the operand: 1 zero page, 2 absolute.
int operand_force(Assembler& as, std::string_view& operand)
{
    // A forcing that is recognized is cut off operand itself, so the caller goes on with the bare
    // operand. When 0 is returned the operand is as it was.
    if (as.rules->syntax == SourceSyntax::ca65) {
        static const char* const zero_page[] = {"z:", "zp:", "zeropage:"};
        static const char* const absolute[] = {"a:", "abs:", "absolute:"};
        size_t colon = operand.find(':');
        if (colon == std::string_view::npos)
            return 0;
        // The colon belongs to the prefix, as it does to the names in the lists: "zp:ptr,x" gives
        // 1 and leaves "ptr,x".
        std::string_view prefix = operand.substr(0, colon + 1);
        for (const char* name : zero_page) {
            if (same_word(prefix, name)) {
                operand = trim(operand.substr(prefix.size()));
                return 1;
            }
        }
        for (const char* name : absolute) {
            if (same_word(prefix, name)) {
                operand = trim(operand.substr(prefix.size()));
                return 2;
            }
        }
    } else if (as.rules->syntax == SourceSyntax::xa && !operand.empty() &&
               (operand[0] == '!' || operand[0] == '`')) {
        // xa: ! keeps the absolute form, ` takes zero page for a name defined later.
        int force = operand[0] == '!' ? 2 : 1;
        operand = trim(operand.substr(1));
        return force;
    } else if (as.rules->syntax == SourceSyntax::tass64 && operand.size() >= 2 && operand[0] == '@') {
        char size = ascii_lower(operand[1]);
        // The letter must stand alone, otherwise the start of a longer word would be taken for a
        // size: "@w $12" gives 2 and leaves "$12", while "@below" is no forcing.
        if ((size == 'b' || size == 'w') &&
            (operand.size() == 2 || !std::isalnum(static_cast<unsigned char>(operand[2])))) {
            operand = trim(operand.substr(2));
            return size == 'b' ? 1 : 2;
        }
    }
    return 0;
}

// Zero page or absolute for an instruction that has both forms and no forcing.
bool choose_zero_page(Assembler& as, const ExprValue& value, const SourcePlace& place)
{
    uint8_t* slot;
    if (as.statement_index == 0) {
        size_t index = size_t(as.line_sequence);
        // Growing 1024 entries past the index spares a resize at each new line. New entries start
        // undecided, and the slot's address is taken after the resize because that can move the
        // array.
        if (as.first_decisions.size() <= index)
            as.first_decisions.resize(index + 1024, undecided);
        slot = &as.first_decisions[index];
    } else {
        slot = &as.decisions[as.line_sequence * 64 + as.statement_index];
    }
    uint8_t& decision = *slot;
    // An unknown value does not fit, whatever number it holds at the moment.
    bool fits = value.known && value.value >= 0 && value.value <= 0xFF;
    switch (as.rules->zero_page_rule) {
    case ZeroPageRule::final_value:
        // This rule stores no decision: each pass judges anew by the value it has, so an
        // instruction can change its size between passes. A < or > half is taken as zero page even
        // before its value is known.
        if (value.byte_sized)
            return true;
        return fits;
    case ZeroPageRule::known_value:
    case ZeroPageRule::ambiguous_forward:
        // Under these two rules the first choice stands: a slot already decided is not judged
        // again, even when the value turns out to be small later. Code that follows therefore
        // keeps the size it was laid out with.
        if (decision == undecided) {
            bool zero_page;
            // The order matters: force_absolute is asked before the size of the value, so a number
            // written with leading zeros such as $0012 becomes absolute although 18 would fit in a
            // byte.
            if (value.force_absolute)
                zero_page = false;
            else if (value.byte_sized)
                zero_page = true;
            else if (value.known && !value.forward)
                zero_page = fits;
            else
                zero_page = false;
            decision = uint8_t(zero_page ? chose_zero_page : chose_absolute);
            // The extra bit marks an absolute form taken merely because the value was unknown or
            // forward, which makes the slot 2 | 4 = 6. A forced absolute or a known large value
            // stays at 2.
            if (!zero_page && !value.force_absolute && !(value.known && !value.forward))
                decision |= chose_forward;
        }
        // Whether the forward name would have fitted is judged with its value in the final pass. A
        // name defined further down as $80 has slot 6 and fits, so it is reported; at $1234 both
        // choices agree and nothing is said. Under known_value the absolute form is kept silently.
        if (as.final_pass && (decision & chose_forward) && fits &&
            as.rules->zero_page_rule == ZeroPageRule::ambiguous_forward) {
            error(as, place,
                  std::string(value.first_name) +
                      " is defined later: whether it is zero page or absolute depends on the "
                      "assembler");
        }
        return (decision & chose_zero_page) != 0;
    }
    return false;
}

// The 65C02's bbr and bbs: a zero-page address, a comma and a branch target.
void assemble_bit_branch(Assembler& as, int opcode, std::string_view operand, const SourcePlace& place)
{
    std::vector<std::string_view> items;
    // Exactly two items are needed; a bit number written as a separate operand has already been
    // removed by assemble_operation.
    if (!split_items(operand, 0, &items) || items.size() != 2) {
        error(as, place, "a zero-page address and a branch target expected");
        return;
    }
    ExprValue address, target;
    if (!whole_expression(as, items[0], place, &address) || !whole_expression(as, items[1], place, &target))
        return;
    in_range(as, address, 0, 0xFF, place, "zero page");
    // The processor counts from the byte after the instruction, which is three long: opcode,
    // address and offset. With pc at $1000 and a target of $1010 the offset is $1010 - $1003 = 13.
    // It must be worked out before the first emit_byte, while as.pc is still the address of the
    // opcode.
    int64_t offset = target.value - (as.pc + 3);
    // A target out of reach calls unsettle in any pass, but becomes an error only in the final
    // one, since addresses can still move before that.
    if (target.known && (offset < -128 || offset > 127)) {
        unsettle(as);
        if (as.final_pass) {
            char text[80];
            std::snprintf(text, sizeof text, "branch out of reach (%lld bytes)",
                          static_cast<long long>(offset));
            error(as, place, text);
        }
    }
    emit_byte(as, opcode, place);
    emit_byte(as, address.value, place);
    emit_byte(as, offset, place);
}

} // namespace

// Places an instruction of the mode with its operand value.
void emit_instruction(Assembler& as, int opcode, AddressMode mode, const ExprValue& value,
                      const SourcePlace& place)
{
    int bytes = mode_operand_bytes(mode);
    // The last byte lies at pc + bytes, so a three-byte instruction at $FFFD still passes and one
    // at $FFFE goes through emit_byte. So does the final pass of an output form other than a
    // stream, and any instruction whose address is unknown.
    if (as.pc_known && as.pc >= 0 && as.pc + bytes <= 0xFFFF &&
        (!as.final_pass || as.rules->output_form == OutputForm::stream)) {
        // Every byte fits below the end of memory: what emit_byte does for each, at once.
        uint8_t code[3] = {uint8_t(opcode), uint8_t(value.value & 0xFF), uint8_t((value.value >> 8) & 0xFF)};
        for (int i = 0; i <= bytes; ++i)
            as.line_bytes.push_back(code[i]);
        if (as.final_pass) {
            for (int i = 0; i <= bytes; ++i)
                as.out->output.push_back(code[i]);
            // One place is added for each output byte, which keeps output_places in step with
            // output.
            if (as.record_places) {
                for (int i = 0; i <= bytes; ++i)
                    as.out->output_places.push_back(place);
            }
        }
        as.pc += 1 + bytes;
        return;
    }
    emit_byte(as, opcode, place);
    if (bytes >= 1)
        emit_byte(as, value.value, place);
    if (bytes == 2)
        emit_byte(as, value.value >> 8, place);
}

// An indirect mode chosen from how the operand was written: places the instruction or says why not.
void place_indirect(Assembler& as, const MnemonicModes& modes, std::string_view name, int force,
                    AddressMode mode, const ExprValue& value, const SourcePlace& place)
{
    // The mode was picked from the shape of the operand, with a fallback the mnemonic may not
    // have. "lda ($12)" with the documented 6502 arrives here as zero_page_indirect and is turned
    // away by the -1.
    if (modes.opcode[static_cast<int>(mode)] < 0) {
        error(as, place, lower(name) + " has no such indirect mode");
        return;
    }
    // The parentheses already fix the width, so a forcing can only agree with it: 2 is refused for
    // "($12),y", which holds one address byte, and 1 for "jmp ($1234)", which holds two.
    bool wide = mode_operand_bytes(mode) == 2;
    if ((force == 2 && !wide) || (force == 1 && wide)) {
        error(as, place, "the forcing does not fit the indirect mode");
        return;
    }
    in_range(as, value, 0, wide ? 0xFFFF : 0xFF, place, "the indirect address");
    emit_instruction(as, modes.opcode[static_cast<int>(mode)], mode, value, place);
}

// An operand without parentheses, indexed by index ('x', 'y' or 0): a branch, zero page or absolute.
void place_direct(Assembler& as, const MnemonicModes& modes, std::string_view name, int force,
                  const ExprValue& value, char index, const SourcePlace& place)
{
    auto has = [&](AddressMode mode) { return modes.opcode[static_cast<int>(mode)] >= 0; };
    auto opcode = [&](AddressMode mode) { return modes.opcode[static_cast<int>(mode)]; };
    // An instruction is a branch when its table row has the relative mode. With an index it goes
    // on below, where a branch finds neither form and is reported.
    if (index == 0 && has(AddressMode::relative)) {
        if (force) {
            error(as, place, "a branch takes no forcing");
            return;
        }
        // The offset counts from the end of the two-byte branch. With pc at $1000 and a target of
        // $0FFE it is $0FFE - $1002 = -4.
        int64_t offset = value.value - (as.pc + 2);
        if (value.known && (offset < -128 || offset > 127))
            unsettle(as);
        // A target outside the 64K address space gets the range message instead of the one about
        // reach, so one branch does not report both.
        if (as.final_pass && value.known && (value.value < 0 || value.value > 0xFFFF)) {
            in_range(as, value, 0, 0xFFFF, place, "a branch target");
        } else if (as.final_pass && value.known && (offset < -128 || offset > 127)) {
            char text[80];
            std::snprintf(text, sizeof text, "branch out of reach (%lld bytes)",
                          static_cast<long long>(offset));
            error(as, place, text);
        }
        // The copy carries the offset in place of the target, because emit_instruction writes the
        // value it is given; -4 & 0xFF is $FC. It is placed even when the target is unknown or out
        // of reach, so the branch still takes up its two bytes.
        ExprValue encoded = value;
        encoded.value = offset & 0xFF;
        emit_instruction(as, opcode(AddressMode::relative), AddressMode::relative, encoded, place);
        return;
    }
    // Any index other than 0 and 'x' counts as 'y' here; assemble_instruction lets no other letter
    // through.
    AddressMode zero_page = index == 0     ? AddressMode::zero_page
                            : index == 'x' ? AddressMode::zero_page_x
                                           : AddressMode::zero_page_y;
    AddressMode absolute = index == 0     ? AddressMode::absolute
                           : index == 'x' ? AddressMode::absolute_x
                                          : AddressMode::absolute_y;
    bool zero_page_form = has(zero_page);
    bool absolute_form = has(absolute);
    if (!zero_page_form && !absolute_form) {
        error(as, place, lower(name) + " has no such addressing mode");
        return;
    }
    AddressMode mode;
    // A forcing comes first, then the sole form the mnemonic has, and choose_zero_page is asked
    // only when both exist. So "jmp $12" is absolute and "stx $12,y" zero page without using up a
    // decision slot.
    if (force == 1) {
        if (!zero_page_form) {
            error(as, place, lower(name) + " has no zero-page form here");
            return;
        }
        mode = zero_page;
    } else if (force == 2) {
        if (!absolute_form) {
            error(as, place, lower(name) + " has no absolute form here");
            return;
        }
        mode = absolute;
    } else if (!zero_page_form) {
        mode = absolute;
    } else if (!absolute_form) {
        mode = zero_page;
    } else {
        mode = choose_zero_page(as, value, place) ? zero_page : absolute;
    }
    // The bound follows the mode chosen, so a forced or sole zero-page form with $1234 is caught
    // here rather than cut to its low byte unnoticed.
    if (mode == zero_page)
        in_range(as, value, 0, 0xFF, place, "zero page");
    else
        in_range(as, value, 0, 0xFFFF, place, "an address");
    emit_instruction(as, opcode(mode), mode, value, place);
}

// Reads the operand of an instruction and places the instruction in the mode it chooses.
void assemble_instruction(Assembler& as, const MnemonicModes& modes, std::string_view name, int force,
                          std::string_view operand, const SourcePlace& place)
{
    auto has = [&](AddressMode mode) { return modes.opcode[static_cast<int>(mode)] >= 0; };
    auto opcode = [&](AddressMode mode) { return modes.opcode[static_cast<int>(mode)]; };
    // This must precede the tests of the operand's first character, which would otherwise see the
    // prefix. A prefix overrides force, though assemble_operation sets force for acme and dasm
    // alone and operand_force reads prefixes of other dialects.
    int prefix_force = operand_force(as, operand);
    if (prefix_force)
        force = prefix_force;
    ExprValue none;
    // xa writes the accumulator mode without an operand: its "a" is a name.
    if (operand.empty() ||
        (same_word(operand, "a") && has(AddressMode::accumulator) && as.rules->syntax != SourceSyntax::xa)) {
        // Implied is taken for an empty operand only, so "asl a" cannot slip into it. "asl" alone
        // has no implied row and falls to the accumulator mode.
        if (has(AddressMode::implied) && operand.empty())
            return emit_instruction(as, opcode(AddressMode::implied), AddressMode::implied, none, place);
        if (has(AddressMode::accumulator))
            return emit_instruction(as, opcode(AddressMode::accumulator), AddressMode::accumulator, none,
                                    place);
        // Only an empty operand gets this far, since the "a" case required the accumulator mode.
        error(as, place, lower(name) + " needs an operand");
        return;
    }
    if (operand[0] == '#') {
        if (!has(AddressMode::immediate)) {
            error(as, place, lower(name) + " has no immediate mode");
            return;
        }
        ExprValue value;
        // The instruction is placed even when the expression cannot be read, so it still takes its
        // two bytes and the addresses after it do not shift.
        if (whole_expression(as, operand.substr(1), place, &value))
            in_range(as, value, lowest_byte(as), 0xFF, place, "an immediate byte");
        emit_instruction(as, opcode(AddressMode::immediate), AddressMode::immediate, value, place);
        return;
    }
    ExpressionContext context = expression_context(as);
    ExprValue value;
    size_t pos = 0;
    char index = 0; // 0, 'x' or 'y'
    // An opening parenthesis may mean an indirect mode or just a grouped expression. The inside is
    // read first and what follows decides: "($12),y" leaves "),y", an indirect mode, while
    // "(2+3)*4" leaves ")*4" and is read again from the start as an ordinary operand.
    if (operand[0] == '(') {
        pos = 1;
        bool read = parse_expression(context, operand, pos, &value);
        if (!value.known || value.forward)
            unsettle(as);
        skip_blanks(operand, pos);
        // The rest is compared without blanks and in lower case, so ") , Y" equals "),y".
        // Characters past the eighth are dropped, which cannot cause a false match because the
        // longest pattern has three.
        char squeezed_text[8];
        size_t squeezed_length = 0;
        for (char c : read ? operand.substr(pos) : std::string_view()) {
            if (c != ' ' && c != '\t' && squeezed_length < sizeof squeezed_text)
                squeezed_text[squeezed_length++] = ascii_lower(c);
        }
        std::string_view squeezed(squeezed_text, squeezed_length);
        // Here implied stands for "no indirect shape found"; it also remains when the expression
        // could not be read.
        AddressMode mode = AddressMode::implied;
        // The one-byte form is preferred where the mnemonic has it, as in "lda ($12,x)"; "jmp
        // ($1234,x)" of the 65C02 has just the two-byte form. If neither exists, place_indirect
        // reports it.
        if (squeezed == ",x)")
            mode = has(AddressMode::indirect_x) ? AddressMode::indirect_x : AddressMode::absolute_indirect_x;
        else if (squeezed == "),y")
            mode = AddressMode::indirect_y;
        else if (squeezed == ")")
            mode = has(AddressMode::indirect) ? AddressMode::indirect : AddressMode::zero_page_indirect;
        if (!read) {
            error(as, place, context.error);
            return;
        }
        if (mode != AddressMode::implied)
            return place_indirect(as, modes, name, force, mode, value, place);
        // Parentheses around a part of an ordinary expression.
        context = expression_context(as);
        // The second reading starts at the parenthesis itself, with a new context so that no error
        // or depth of the first attempt is carried over.
        pos = 0;
    }
    // These take two operands, so they must leave before the comma is read as the start of an
    // index.
    if (has(AddressMode::zero_page_relative))
        return assemble_bit_branch(as, opcode(AddressMode::zero_page_relative), operand, place);
    bool read = parse_expression(context, operand, pos, &value);
    if (!value.known || value.forward)
        unsettle(as);
    if (!read) {
        error(as, place, context.error);
        return;
    }
    skip_blanks(operand, pos);
    if (pos < operand.size() && operand[pos] == ',') {
        ++pos;
        skip_blanks(operand, pos);
        // Just one letter is taken. A comma with nothing behind it leaves index at 0, and "$12,xy"
        // leaves text over; the test below refuses both.
        if (pos < operand.size())
            index = ascii_lower(operand[pos++]);
        skip_blanks(operand, pos);
        if ((index != 'x' && index != 'y') || pos < operand.size()) {
            error(as, place, "cannot read the index in '" + std::string(operand) + "'");
            return;
        }
    } else if (pos < operand.size()) {
        error(as, place, "cannot read '" + std::string(operand.substr(pos)) + "' after the operand");
        return;
    }
    place_direct(as, modes, name, force, value, index, place);
}

// True when the word is a mnemonic or a directive of the dialect.
bool is_operation(const Assembler& as, std::string_view word)
{
    const SyntaxRules& rules = *as.rules;
    std::string_view low = word;
    if (rules.syntax == SourceSyntax::acme) {
        // The size suffix is dropped before the look-up: "lda+2" is tested as "lda".
        size_t plus = low.find('+');
        if (plus != std::string_view::npos)
            low = low.substr(0, plus);
    }
    if (rules.syntax == SourceSyntax::dasm) {
        if (dasm_force(low) != 0)
            low = low.substr(0, low.size() - 2);
        // A word with a dot in front that is no directive is a local label.
        if (!low.empty() && low[0] == '.' && find_directive(rules, low) == Directive::none)
            return false;
    }
    // A leading dot or exclamation mark is enough, even when no directive has that name, so a
    // misspelt directive is reported by assemble_operation instead of becoming a label. For dasm
    // such words have already returned false above.
    if (find_mnemonic(low, as.opcodes) != nullptr || find_directive(rules, low) != Directive::none ||
        (!low.empty() && (low[0] == '.' || low[0] == '!')))
        return true;
    for (const MnemonicAlias& alias : mnemonic_aliases) {
        if (alias.syntax == rules.syntax && same_word(low, alias.name) &&
            find_mnemonic(alias.table_name, as.opcodes))
            return true;
    }
    if (low.size() == 3) {
        // The bit number is still in the operand and not seen here, so the form for bit 0 is
        // looked up to learn whether the table has the family: "bbr" is tested as "bbr0".
        std::string numbered = lower(low) + '0';
        return (numbered == "rmb0" || numbered == "smb0" || numbered == "bbr0" || numbered == "bbs0") &&
               find_mnemonic(numbered, as.opcodes);
    }
    return false;
}

// The word at pos: a name, a directive, or a mnemonic with acme's +1/+2.
std::string_view read_word(const Assembler& as, std::string_view text, size_t& pos, bool label_field)
{
    // pos is moved past the word and the result is a view into text. It is empty, with pos
    // unmoved, when no word starts there.
    size_t first = pos;
    // In this dialect's label field everything up to a blank belongs to the word, whatever
    // characters it holds.
    if (as.rules->syntax == SourceSyntax::kavo && label_field) {
        while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t')
            ++pos;
        return text.substr(first, pos - first);
    }
    if (as.rules->syntax == SourceSyntax::xa && pos + 1 < text.size() && text[pos] == '.' &&
        (text[pos + 1] == '(' || text[pos + 1] == ')')) {
        pos += 2; // a block opened or closed
        return text.substr(first, 2);
    }
    if (pos < text.size() && (text[pos] == '.' || text[pos] == '!'))
        ++pos;
    while (pos < text.size() && is_name_char(*as.rules, text[pos]))
        ++pos;
    // The suffix is joined only to a known mnemonic: "lda+1" is one word, while in "table+1" the
    // word ends before the plus.
    if (as.rules->syntax == SourceSyntax::acme && pos + 1 < text.size() && text[pos] == '+' &&
        (text[pos + 1] == '1' || text[pos + 1] == '2') &&
        find_mnemonic(text.substr(first, pos - first), as.opcodes))
        pos += 2;
    if (as.rules->syntax == SourceSyntax::dasm && pos > first && pos < text.size() && text[pos] == '$')
        ++pos; // a local name "name$"
    // dasm's ".z" and ".w" after a mnemonic, the ".b", ".w" and ".l" of dc and ds, and seg.u.
    if (as.rules->syntax == SourceSyntax::dasm && pos + 1 < text.size() && text[pos] == '.' &&
        std::strchr("zZwWbBlLuU", text[pos + 1]) &&
        (pos + 2 >= text.size() || !is_name_char(*as.rules, text[pos + 2])))
        pos += 2;
    return text.substr(first, pos - first);
}

// Places the instruction or carries out the directive that the word names.
void assemble_operation(Assembler& as, std::string_view word, std::string_view operand,
                        const SourcePlace& place)
{
    // low loses its size suffix below, while word keeps the spelling of the source for the
    // messages and for dasm's directives.
    std::string_view low = word;
    int force = 0;
    if (as.rules->syntax == SourceSyntax::acme && low.size() > 2 && low[low.size() - 2] == '+') {
        // read_word joins only +1 and +2 to a word, so the digit is the forcing itself: "lda+2"
        // gives 2, absolute.
        force = low.back() - '0';
        low = low.substr(0, low.size() - 2);
    }
    // The whole word is tried as a directive first; otherwise the ".b" of a directive such as
    // "dc.b" would be cut off as a forcing.
    if (as.rules->syntax == SourceSyntax::dasm && find_directive(*as.rules, low) == Directive::none) {
        force = dasm_force(low);
        if (force != 0)
            low = low.substr(0, low.size() - 2);
    }
    // This has to come before find_mnemonic, which would accept these names wherever the table
    // holds them.
    if (as.rules->syntax == SourceSyntax::xa && xa_lacks(low)) {
        error(as, place, "xa has no instruction " + std::string(word));
        return;
    }
    if (const MnemonicModes* modes = find_mnemonic(low, as.opcodes)) {
        assemble_instruction(as, *modes, low, force, operand, place);
        return;
    }
    for (const MnemonicAlias& alias : mnemonic_aliases) {
        if (alias.syntax == as.rules->syntax && same_word(low, alias.name)) {
            if (const MnemonicModes* modes = find_mnemonic(alias.table_name, as.opcodes)) {
                // The instruction is passed on under the name from the source, so a message about
                // its operand speaks of "sbx" and not of "axs".
                assemble_instruction(as, *modes, low, force, operand, place);
                return;
            }
        }
    }
    // rmb, smb, bbr and bbs with the bit number as their first operand: "bbr 3,zp,target".
    size_t comma = operand.find(',');
    if (low.size() == 3 && comma != std::string_view::npos) {
        std::string_view bit = trim(operand.substr(0, comma));
        // xa writes the bit number as "#3"; the others take the digit alone.
        bool marked = !bit.empty() && bit[0] == '#';
        bool xa = as.rules->syntax == SourceSyntax::xa;
        // The mark must be there for xa and must be missing for the others. A mismatch empties
        // bit, the digit test fails, and the word goes on to the directive look-up.
        if (marked && xa)
            bit = trim(bit.substr(1));
        else if (marked || xa)
            bit = std::string_view(); // the other dialect's form
        if (bit.size() == 1 && bit[0] >= '0' && bit[0] <= '7') {
            // The digit moves from the operand into the name: "bbr 3,$12,loop" looks up "bbr3" and
            // passes on "$12,loop", which is what assemble_bit_branch expects.
            std::string name = lower(low) + bit[0];
            if (name.rfind("rmb", 0) == 0 || name.rfind("smb", 0) == 0 || name.rfind("bbr", 0) == 0 ||
                name.rfind("bbs", 0) == 0) {
                if (const MnemonicModes* modes = find_mnemonic(name, as.opcodes)) {
                    assemble_instruction(as, *modes, name, force, trim(operand.substr(comma + 1)), place);
                    return;
                }
            }
        }
    }
    // dasm's .z and .w force the mode of an instruction only: ".dc.b" is no directive.
    Directive directive = find_directive(*as.rules, as.rules->syntax == SourceSyntax::dasm ? word : low);
    if (directive == Directive::none) {
        error(as, place, "unknown instruction or directive " + std::string(word));
        return;
    }
    if (directive == Directive::relocating) {
        error(as, place,
              "xa takes " + std::string(word) +
                  " only when it relocates (-R), which the ;Rebuild: command does not ask for");
        return;
    }
    assemble_directive(as, directive, operand, place);
}

} // namespace verify_detail
