// The bodies of kavo's fuzz targets: each turns one input into files in the
// scratch folder, runs a part of kavo on them from a clean state, and aborts
// when a table invariant or the scratch-folder rule does not hold.
#include "tests/fuzz/fuzz_entries.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kavo/control/control_reader.h"
#include "kavo/driver/command_line.h"
#include "kavo/driver/reset.h"
#include "kavo/model/call_tables.h"
#include "kavo/model/loader.h"
#include "kavo/model/names.h"
#include "kavo/model/settings.h"
#include "kavo/model/tables.h"
#include "kavo/symbols/label_table.h"
#include "kavo/verify/assembler.h"

namespace fs = std::filesystem;

namespace {

// The folder made by enter_scratch_folder; the runs work in its "work" folder,
// so that anything written beside "work" is a write outside the scratch folder.
std::string scratch_root;
// The folder every run works in, scratch_root plus "/work"; emptying and checking go through this
// absolute path, so they don't depend on the current folder.
std::string work_folder;
// The current folder at the moment of entering, kept so that leave_scratch_folder can step out of
// the tree before removing it.
std::string previous_folder;

// Stops the process with a message when an invariant fails; libFuzzer keeps the input.
void check(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "\nfuzz check failed: %s\n", what);
    std::abort();
}

// A stream that swallows the reader's messages.
FILE* null_stream()
{
    // Opened once and shared by all inputs; opening it for each one would use up file descriptors
    // over a long fuzzing session.
    static FILE* stream = std::fopen("/dev/null", "w");
    return stream;
}

// Writes bytes to a file in the current folder; false when that fails.
bool write_bytes(const std::string& name, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(name.c_str(), "wb");
    if (!file)
        return false;
    // The size test keeps fwrite from being handed the null data pointer of an empty view. In the
    // next line fclose comes first, so the file is closed even after a short write, and a failure
    // to flush also counts as a failed write.
    bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// Removes everything in the work folder, so that no run sees the files of another.
void empty_work_folder()
{
    // The error-code overloads keep a failed removal from throwing; if the folder can't be opened,
    // the iterator equals the end and the loop does nothing.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(work_folder, ignored))
        fs::remove_all(entry.path(), ignored);
}

// Aborts when anything but the work folder stands in the scratch folder, or
// anything but the allowed names (plus one directory) in the work folder.
void check_scratch_contents(const std::set<std::string>& allowed, const char* allowed_folder)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(scratch_root, error))
        check(entry.path().filename() == "work", "a file was written beside the work folder");
    for (const auto& entry : fs::directory_iterator(work_folder, error)) {
        std::string name = entry.path().filename().string();
        // The iterator doesn't descend, so what stands inside the allowed folder is not looked at.
        if (allowed_folder && name == allowed_folder)
            continue;
        // Prints the name first, because check aborts with a fixed text that can't tell which file
        // it was.
        if (!allowed.count(name))
            std::fprintf(stderr, "\nunexpected file in the work folder: %s\n", name.c_str());
        check(allowed.count(name) == 1, "a run wrote a file it has no business writing");
    }
}

// Opens bytes as a read-only stream.
FILE* open_bytes(const uint8_t* data, size_t size)
{
    // POSIX lets fmemopen refuse a size of zero, so an empty input is read from /dev/null, which
    // ends at once just the same.
    if (size == 0)
        return std::fopen("/dev/null", "r");
    // The cast drops const only to suit the signature: mode "r" never writes to the buffer.
    return fmemopen(const_cast<uint8_t*>(data), size, "r");
}

// Equality without regard to letter case. The casts matter because tolower is undefined for
// negative char values, and control text may hold bytes above 127. At the end both strings must
// stop together: "skip" against "skipx" compares NUL with "x" and is false.
bool same_any_case(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// The call tables hold only what the options allow.
void check_call_tables()
{
    // Both counts are checked before the loops index by them, so an overrun aborts here and not on
    // a read past the table.
    check(inline_call_count <= call_table_size, "inline call table overrun");
    check(reg_call_count <= call_table_size, "register call table overrun");
    for (uint32_t i = 0; i < inline_call_count; ++i) {
        const InlineCallEntry& entry = inline_call_table[i];
        check(entry.address != 0, "inline call entry at address 0");
        // strchr also finds the terminating NUL, so a zero kind would pass without the test in
        // front of it; the register checks below need the same guard.
        check(entry.inline_kind != 0 && std::strchr("+-0bw", entry.inline_kind), "bad inline kind stored");
        check(test(inline_call_map, entry.address), "inline call entry without its map bit");
    }
    for (uint32_t i = 0; i < reg_call_count; ++i) {
        const RegCallEntry& entry = reg_call_table[i];
        check(entry.address != 0, "register call entry at address 0");
        check(entry.first_register && std::strchr("axyAXY0", entry.first_register), "bad first register");
        check(entry.second_register && std::strchr("axyAXY0", entry.second_register), "bad second register");
        // The characters are compared as they stand, so "a" with "A" passes as a pair while "a"
        // with "a" does not.
        check(entry.first_register != entry.second_register, "register pair of one character");
        check(test(reg_call_map, entry.address), "register call entry without its map bit");
    }
}

// An accepted control file leaves closed, valid ranges, one end, and code_map
// set exactly over the code ranges.
void check_accepted_ranges()
{
    // range_count is the index of the last entry, not the number of entries, hence the one added.
    uint32_t entries = range_count + 1;
    uint32_t ends = 0;
    // Static storage outlives the call, so the bitmap must be cleared each time or it would still
    // hold the code ranges of an earlier input.
    static AddressBitmap expected;
    fill(expected, 0);
    for (uint32_t i = 0; i < entries; ++i) {
        const RangeEntry& entry = range_table[i];
        // The type is looked up afresh from the keyword, so a stored type that has drifted from
        // its text is noticed.
        int type = lookup_range_type(entry.keyword);
        check(type >= 0, "accepted range with an invalid type");
        check(entry.type == type, "range type differs from its keyword");
        check(std::strlen(entry.keyword) <= type_word_length, "keyword longer than 8 characters");
        // Each range runs up to the next start: with the next at $1000 this one ends at $0FFF, and
        // the last ends at $FFFF. The cast makes a next start of 0 wrap to $FFFF.
        uint16_t end = i + 1 < entries ? uint16_t(range_table[i + 1].start - 1) : uint16_t(0xFFFF);
        check(entry.end == end, "range end is not the next start minus one");
        // An end below the start means that the next range starts at or before this one: starts
        // $2000 then $1000 give an end of $0FFF. That is accepted only when the preceding entry is
        // a "skip" in any letter case.
        if (entry.end < entry.start)
            check(i > 0 && same_any_case(range_table[i - 1].keyword, "skip"), "accepted reversal");
        // A split table holds two halves of equal size, so its length must be even: $1000 to $1003
        // is 4 bytes and passes, $1000 to $1002 is 3 and fails.
        if (entry.keyword[0] == '<' || entry.keyword[0] == '>')
            check(((uint32_t(entry.end) - entry.start + 1) & 1) == 0, "accepted odd split table");
        if (type == type_end)
            ++ends;
        // The last entry is left out of the expected bits. The counter below is 32 bits wide
        // because a 16-bit one would wrap at an end of $FFFF and never finish; for a reversed
        // range it runs no steps.
        if (type == type_c && i < range_count)
            for (uint32_t a = entry.start; a <= entry.end; ++a)
                set(expected, uint16_t(a));
    }
    check(ends == 1, "accepted file without exactly one end");
    // Comparing the whole bitmaps catches a missing bit as well as one set outside the code
    // ranges.
    check(std::memcmp(&expected, &code_map, sizeof expected) == 0, "code_map differs from the code ranges");
}

// The label table is sorted, unique and every record is found again.
void check_label_table()
{
    check(label_count <= label_table_size, "label table overrun");
    for (uint32_t i = 0; i < label_count; ++i) {
        const LabelEntry& entry = label_table[i];
        // Strictly rising addresses prove order and uniqueness in one test, since a duplicate
        // would compare equal.
        if (i > 0)
            check(label_table[i - 1].address < entry.address, "label table out of order");
        // Measured no further than the field, so a name that lacks its terminating NUL can't lead
        // the read into the next record.
        size_t length = strnlen(entry.name, sizeof entry.name);
        check(length > 0 && length <= label_text_limit, "label name empty or too long");
        check(std::strpbrk(entry.name, " \t") == nullptr, "label name with a blank");
        // Compares pointers, so the lookup must return this very record and not an equal copy.
        check(find_label(entry.address) == &entry, "label record not found again");
    }
    // An address between two records is reported with its insertion place.
    if (label_count > 0 && label_table[0].address > 0) {
        // A miss at place p is reported as -p - 1, so that place 0 can't be mistaken for a hit at
        // index 0; before the first record that gives -1. The condition above keeps the address
        // from wrapping below 0.
        check(search_label_table(uint16_t(label_table[0].address - 1)) == -1,
              "wrong insertion place at the front");
    }
    if (label_count > 0 && label_table[label_count - 1].address < 0xFFFF) {
        int place = search_label_table(uint16_t(label_table[label_count - 1].address + 1));
        // Past the last record the place is the count itself: with three labels the answer is -3 -
        // 1 = -4. A last address of $FFFF has no successor and is passed over.
        check(place == -int(label_count) - 1, "wrong insertion place at the back");
    }
}

// The parts found by split_source_line lie in the line and agree with its flags.
void check_split(std::string_view line)
{
    SourceLine parts;
    int found = split_source_line(line, parts);
    // Tests by address that a part is a view into the line itself. Empty parts pass wherever they
    // point, as a default view has a null pointer.
    auto inside = [&](std::string_view part) {
        return part.empty() ||
               (part.data() >= line.data() && part.data() + part.size() <= line.data() + line.size());
    };
    check(inside(parts.label) && inside(parts.operator_word) && inside(parts.value) && inside(parts.comment),
          "a line part outside its line");
    // Each flag must agree with its part in both directions: no flag for an empty part, and no
    // part without its flag.
    check(((found & has_label) != 0) == !parts.label.empty(), "label flag disagrees");
    check(((found & has_operator) != 0) == !parts.operator_word.empty(), "operator flag disagrees");
    check(((found & has_value) != 0) == !parts.value.empty(), "value flag disagrees");
    check(parts.label.find_first_of(" \t") == std::string_view::npos, "label with a blank");
    check(parts.operator_word.find_first_of(" \t") == std::string_view::npos, "operator with a blank");
}

// Turns the name line of a loader input into a relative path, making its folders:
// NUL becomes "_", "." and ".." become "_", empty parts drop out.
std::string make_loader_path(std::string_view name)
{
    // The path stays relative and below the work folder whatever the input holds: "/a//../b" gives
    // the parts "a", "_" and "b", so the result is "a/_/b" with the folders "a" and "a/_" made.
    std::vector<std::string> parts;
    size_t start = 0;
    // The bound includes the size itself, so an empty name or one ending in "/" yields a last
    // empty part, which is dropped below; start then passes the size and the loop ends.
    while (start <= name.size()) {
        size_t cut = name.find('/', start);
        if (cut == std::string_view::npos)
            cut = name.size();
        std::string part(name.substr(start, cut - start));
        for (char& c : part)
            if (c == '\0')
                c = '_';
        // Keeps each part under the 255 bytes that common file systems allow for one name.
        if (part.size() > 100)
            part.resize(100);
        // A ".." left in place would let a run write above the work folder.
        if (part == "." || part == "..")
            part = "_";
        if (!part.empty())
            parts.push_back(part);
        start = cut + 1;
    }
    std::string path;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            path += '/';
        path += parts[i];
        // Each part but the last becomes a folder. The result of mkdir is not looked at, because
        // the folder may exist already; a real failure shows when the file is written.
        if (i + 1 < parts.size())
            mkdir(path.c_str(), 0700);
    }
    return path;
}

// The program file names a whole-run input chooses from: formats, long and
// dotted names, DOS-style and POSIX folders.
const char* const run_names[] = {
    "prog.prg",           "GAME.O",          "x.Obj",   "verylongname.prg", "noext",
    "c:\\work\\game.prg", "sub/lib.v1/prog", "a.b.obj", "default.prg",      "sub/dot.o",
};

} // namespace

// Makes the folder and moves into it; a second call while inside changes nothing and returns true.
// On false nothing stays behind and scratch_root is empty, so that a later call can try again.
bool enter_scratch_folder()
{
    if (!scratch_root.empty())
        return true;
    std::error_code error;
    std::string pattern = (fs::temp_directory_path(error) / "kavo-fuzz-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so pattern holds the real name afterwards.
    if (!mkdtemp(pattern.data()))
        return false;
    scratch_root = pattern;
    work_folder = scratch_root + "/work";
    // Must be read before the chdir below, or it would name the work folder itself.
    previous_folder = fs::current_path(error).string();
    if (mkdir(work_folder.c_str(), 0700) != 0 || chdir(work_folder.c_str()) != 0) {
        fs::remove_all(scratch_root, error);
        scratch_root.clear();
        return false;
    }
    return true;
}

// Goes back first, then deletes, so that the process isn't left standing in a removed folder.
// Clearing scratch_root makes a repeated call harmless, for instance by hand and then again at
// exit.
void leave_scratch_folder()
{
    if (scratch_root.empty())
        return;
    std::error_code ignored;
    if (!previous_folder.empty() && chdir(previous_folder.c_str()) != 0)
        (void)chdir("/");
    fs::remove_all(scratch_root, ignored);
    scratch_root.clear();
    work_folder.clear();
}

// Refers to the live variable, so the text turns empty once the folder has been left.
const std::string& scratch_folder()
{
    return scratch_root;
}

// Takes the arguments by value so that kavo_main gets writable strings, as a real main does; they
// live until it returns. The closing null pointer follows the argv convention and isn't counted in
// the size passed.
int call_kavo_main(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return kavo_main(int(args.size()), argv.data());
}

// The order matters: relative paths must be resolved while the caller's folder is still current,
// before enter_scratch_folder changes it.
void start_fuzz_target(int argc, char** argv)
{
    make_fuzzer_paths_absolute(argc, argv);
    setenv("SOURCE_DATE_EPOCH", "0", 1);
    if (!enter_scratch_folder()) {
        std::fprintf(stderr, "cannot make a scratch folder\n");
        std::abort();
    }
    // Exit handlers don't run on abort, so after a failed check the scratch folder and its files
    // stay on disk.
    std::atexit(leave_scratch_folder);
}

// Rewrites argv in place: plain arguments such as corpus folders, and the values of the listed
// flags. Other options stay as they are.
void make_fuzzer_paths_absolute(int argc, char** argv)
{
    static const char* const path_flags[] = {
        "-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-features_dir=", "-merge_control_file="};
    std::error_code error;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        std::string prefix;
        if (argument[0] == '-') {
            for (const char* flag : path_flags)
                if (argument.rfind(flag, 0) == 0)
                    prefix = flag;
            if (prefix.empty())
                continue;
        }
        // With the current folder /w, "-dict=a.txt" splits into prefix "-dict=" and path "a.txt"
        // and becomes "-dict=/w/a.txt"; a plain "corpus" has an empty prefix and becomes
        // "/w/corpus".
        std::string path = argument.substr(prefix.size());
        if (path.empty() || path[0] == '/')
            continue;
        // A trailing "/" of an artifact prefix is kept: it names a folder.
        std::string absolute = (fs::absolute(path, error)).string();
        if (path.back() == '/' && absolute.back() != '/')
            absolute += '/';
        argv[i] = strdup((prefix + absolute).c_str()); // lives as long as the process
    }
}

int fuzz_control_reader(const uint8_t* data, size_t size)
{
    // The reader fills global tables, so without this the ranges and calls of the previous input
    // would still be there and a failure could not be repeated from its input alone.
    reset_kavo_state();
    FILE* file = open_bytes(data, size);
    check(file != nullptr, "cannot open the input as a stream");
    uint32_t errors = read_control_file(file, null_stream());
    std::fclose(file);
    // Strictly below, because range_count is itself a valid index, which the loop below also
    // visits.
    check(range_count < range_capacity, "range_count beyond the table");
    // The call tables must hold for a rejected file too; the ranges are judged only when the
    // reader counted no errors.
    check_call_tables();
    if (errors == 0)
        check_accepted_ranges();
    for (uint32_t i = 0; i <= range_count && i < range_capacity; ++i)
        check(std::strlen(range_text(i)) < 32, "range text too long");
    return 0;
}

// Counts pieces that end at a newline or at symbol_piece_limit bytes, whichever comes first.
// "a\nb" makes 2, the last one without a newline; a line of exactly the limit followed by its
// newline also makes 2.
size_t symbol_piece_count(const uint8_t* data, size_t size)
{
    size_t pieces = 0;
    size_t length = 0;
    for (size_t i = 0; i < size; ++i) {
        ++length;
        if (data[i] == '\n' || length == symbol_piece_limit) {
            ++pieces;
            length = 0;
        }
    }
    return pieces + (length > 0 ? 1 : 0);
}

int fuzz_symbol_reader(const uint8_t* data, size_t size)
{
    // Too many pieces could overflow the label table, which ends the process. Returning -1 tells
    // libFuzzer to keep the input out of the corpus.
    if (symbol_piece_count(data, size) >= label_table_size)
        return -1;
    reset_kavo_state();
    empty_work_folder();
    check(write_bytes("input.sym", data, size), "cannot write the symbol file");
    check(read_symbol_file("input.sym") == 0, "an existing symbol file was not read");
    check_label_table();
    // The same file again: every address is named already, so nothing changes.
    uint32_t count = label_count;
    read_symbol_file("input.sym");
    check(label_count == count, "a second reading added labels");
    check_label_table();

    std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start < text.size()) {
        size_t cut = text.find('\n', start);
        // The newline stays part of its line, and start moves to the byte after it, so each round
        // advances; a last line without a newline runs to the end of the text.
        size_t stop = cut == std::string_view::npos ? text.size() : cut + 1;
        check_split(text.substr(start, stop - start));
        start = stop;
    }
    check_scratch_contents({"input.sym"}, nullptr);
    return 0;
}

int fuzz_loader(const uint8_t* data, size_t size)
{
    reset_kavo_state();
    empty_work_folder();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t cut = input.find('\n');
    // The name is what precedes the first newline, at most 300 bytes of it. Without a newline the
    // whole input is the name and the file content is empty.
    std::string_view name = input.substr(0, std::min(cut, size_t(300)));
    const uint8_t* bytes = cut == std::string_view::npos ? data + size : data + cut + 1;
    size_t length = size_t(data + size - bytes);

    std::string path = make_loader_path(name);
    bool written = !path.empty() && write_bytes(path, bytes, length);
    // Called even when nothing was written, to see that a missing or unusable path is reported as
    // exit_cannot_open.
    int code = load_program(path.c_str());
    check(code == 0 || code == exit_cannot_open || code == exit_bad_size, "unknown loader exit code");
    if (!written || fs::is_directory(path)) {
        check(code == exit_cannot_open, "a missing file was loaded");
        return 0;
    }
    check(code != exit_cannot_open, "a written file could not be opened");
    const std::string& base = settings.base_name;
    std::string part = file_part(path.c_str());
    check(base.find_first_of("/\\:") == std::string::npos, "base name with a separator");
    check(part.compare(0, base.size(), base) == 0, "base name not the start of the file name");
    // What is left after the base may be empty or one extension with a single dot: "a.b.obj" may
    // split into "a.b" and ".obj", but not into "a" and ".b.obj".
    std::string extension = part.substr(base.size());
    check(extension.empty() ||
              (!base.empty() && extension[0] == '.' && extension.find('.', 1) == std::string::npos),
          "base name not the whole file name before its extension");
    check(settings.control_name == settings.base_name + ".ct", "control name not base name + .ct");
    if (code != 0) {
        check(!settings.program_loaded, "a refused program counts as loaded");
        return 0;
    }
    check(settings.program_loaded == 1, "a loaded program does not count as loaded");
    // Unsigned, so an end below the load address wraps to a huge number and fails the limit.
    // program_end is one past the last byte: a program that fills $FFFF has 65536 there and 0 in
    // the 16-bit end_address.
    uint32_t n = settings.program_end - settings.load_address;
    check(settings.program_end <= 65536 && n >= 1 && n <= program_size_limit, "program size out of bounds");
    check(settings.end_address == uint16_t(settings.program_end), "end address is not program end mod 65536");
    // Must precede the comparisons below, which read the first two bytes of the file.
    check(length >= 2, "a file without a word was loaded");
    if (is_object_file_name(path.c_str())) {
        check(settings.load_address == 0 && settings.start_address == 0, "object file not at 0");
        check(n == uint32_t(bytes[0] | bytes[1] << 8), "object length is not its word");
        // An object file may be shorter than its length word says; the rest must read as $FF. The
        // word 4 followed by only 11 22 has to give 11 22 FF FF.
        for (uint32_t a = 0; a < n; ++a)
            check(memory[a] == (a + 2 < length ? bytes[a + 2] : 0xFF), "object byte loaded wrongly");
    } else {
        check(settings.load_address == uint16_t(bytes[0] | bytes[1] << 8),
              "load address is not the first word");
        // A load-address file carries no length, so everything after its two address bytes is
        // program.
        check(n == length - 2, "load-address file length wrong");
        check(std::memcmp(memory + settings.load_address, bytes + 2, n) == 0, "program bytes loaded wrongly");
        check(settings.start_address == settings.load_address, "start is not the load address");
    }
    return 0;
}

size_t whole_run_name_count()
{
    return sizeof run_names / sizeof run_names[0];
}

// The remainder lets any byte choose a name: with ten names, 13 picks index 3, "verylongname.prg".
const char* whole_run_name(uint8_t choice)
{
    return run_names[choice % whole_run_name_count()];
}

int fuzz_whole_run(const uint8_t* data, size_t size)
{
    if (size < whole_run_header_size)
        return -1;
    reset_kavo_state();
    empty_work_folder();
    uint8_t flags = data[0];
    // Low byte first, as the 6502 stores addresses: 01 08 is $0801.
    uint16_t start = uint16_t(data[1] | data[2] << 8);
    std::string program_name = whole_run_name(data[3]);

    // Program bytes, control text and symbol text.
    std::string_view rest(reinterpret_cast<const char*>(data + whole_run_header_size),
                          size - whole_run_header_size);
    std::string_view parts[3];
    // Cuts at the first two separators at most, so a third one stays in the symbol text. When one
    // is missing, the rest goes to the current part and the later parts stay empty.
    for (int i = 0; i < 2; ++i) {
        size_t cut = rest.find(whole_run_separator);
        if (cut == std::string_view::npos) {
            parts[i] = rest;
            rest = {};
            break;
        }
        parts[i] = rest.substr(0, cut);
        rest = rest.substr(cut + std::strlen(whole_run_separator));
    }
    if (!rest.empty())
        parts[2] = rest;
    auto bytes = [](std::string_view part) { return reinterpret_cast<const uint8_t*>(part.data()); };

    // Called only for the folders it makes, without which the program file could not be created;
    // the returned path isn't needed.
    if (program_name.rfind("sub/", 0) == 0)
        make_loader_path(program_name);
    check(write_bytes(program_name, bytes(parts[0]), parts[0].size()), "cannot write the program file");
    std::string control_name = make_name(base_name(program_name.c_str()), ".ct");
    std::string base = base_name(program_name.c_str());
    int mode = flags & run_mode_mask;
    // Mode 3 runs without a control file of the program's own, though default.ct can still be
    // written below.
    if (mode != 3)
        check(write_bytes(control_name, bytes(parts[1]), parts[1].size()), "cannot write the control file");
    if (flags & run_old_default)
        check(write_bytes("default.ct", bytes(parts[1]), parts[1].size()), "cannot write default.ct");
    // The label table ends the process when it overflows; a symbol file with
    // fewer pieces than its records cannot make it overflow.
    bool symbols =
        (flags & run_symbols) && symbol_piece_count(bytes(parts[2]), parts[2].size()) < label_table_size;
    if (symbols)
        check(write_bytes("syms.sym", bytes(parts[2]), parts[2].size()), "cannot write the symbol file");

    // "-$0801" takes six characters and the NUL, which fits the eight.
    char start_option[8];
    std::snprintf(start_option, sizeof start_option, "-$%04x", start);
    std::vector<std::string> args{"kavo"};
    if (symbols)
        args.push_back("-ysyms.sym");
    // The start option goes either before the program name or after it, so that both orders of the
    // command line are tried.
    if ((flags & run_start) && (flags & run_start_first))
        args.push_back(start_option);
    if (mode == 1)
        args.push_back("-c");
    if (mode == 2)
        args.push_back("-d");
    if (flags & run_no_petscii)
        args.push_back("-a");
    if (flags & run_console)
        args.push_back("-p");
    args.push_back(program_name);
    if ((flags & run_start) && !(flags & run_start_first))
        args.push_back(start_option);
    int code = call_kavo_main(args);
    std::fflush(stdout);
    check(code >= 0 && code <= 4, "unknown kavo exit code");
    bool analysis = mode == 1 || mode == 2;
    // A program taken out of a container is named by its name there.
    std::string output_base = settings.program_loaded ? settings.base_name : base;
    check(output_base.find_first_of("/\\:") == std::string::npos, "output base name with a separator");
    if (code == 0 && !(flags & run_console)) {
        check(fs::exists(output_base + ".a") && fs::exists(output_base + ".lb"),
              "finished run without source or equates");
    }
    if (code == 0 && analysis)
        check(fs::exists("default.ct"), "finished analysis without default.ct");

    std::set<std::string> allowed{control_name,  "syms.sym",  "default.ct",
                                  "default.ctt", output_base + ".a", output_base + ".lb"};
    // A program under "sub" doesn't stand in the work folder itself; the folder is let through by
    // name in the call below.
    if (program_name.rfind("sub/", 0) != 0)
        allowed.insert(program_name);
    check_scratch_contents(allowed, "sub");
    return 0;
}

int fuzz_verifier(const uint8_t* data, size_t size)
{
    if (size < verifier_header_size)
        return -1;
    empty_work_folder();
    std::string_view rest(reinterpret_cast<const char*>(data + verifier_header_size), size - verifier_header_size);
    size_t cut = rest.find(whole_run_separator);
    // Without a separator cut is npos, and the whole text is the source; the equates file is then
    // written empty.
    std::string_view source = rest.substr(0, cut);
    std::string_view equates =
        cut == std::string_view::npos ? std::string_view() : rest.substr(cut + std::strlen(whole_run_separator));
    auto bytes = [](std::string_view part) { return reinterpret_cast<const uint8_t*>(part.data()); };
    check(write_bytes(verifier_source_name, bytes(source), source.size()), "cannot write the source");
    check(write_bytes(verifier_equates_name, bytes(equates), equates.size()), "cannot write the equates file");

    AssemblyRequest request;
    // Two low bits and one flag give 0 to 7; the remainder folds 6 and 7 onto 0 and 1, so the cast
    // gets a value from 0 to 5.
    int syntax = (data[0] & 0x03) + ((data[0] & verify_syntax_high) ? 4 : 0);
    request.syntax = static_cast<SourceSyntax>(syntax % 6);
    request.object_form = (data[0] & verify_object_form) != 0;
    request.petscii_text = (data[0] & verify_petscii) != 0;
    request.origin = uint16_t(data[1] | data[2] << 8);
    request.source_path = verifier_source_name;
    // A sixteenth of the work and memory a run may take: repeats that reach a bound end within
    // seconds under the sanitizers.
    request.bound_divisor = 16;
    // As --verify runs it first: in one pass where it can, without the places of the bytes.
    request.record_places = false;
    Assembly quick;
    bool quick_clean = assemble_source(request, &quick);
    // As it runs for a difference: every pass, the places kept; and through the general reader.
    request.record_places = true;
    Assembly placed;
    bool placed_clean = assemble_source(request, &placed);
    request.short_routes = false;
    Assembly general;
    bool general_clean = assemble_source(request, &general);

    for (const Assembly* assembly : {&quick, &placed, &general}) {
        check(!assembly->files.empty() || !assembly->errors.empty(), "no file read and no message");
        check(assembly->passes >= 0 && assembly->passes <= 20, "more passes than the verifier makes");
        check(assembly->errors.size() <= 101, "more messages than the verifier keeps");
        for (const std::string& error : assembly->errors) {
            // Every message names a file: one of the assembly's, or the source.
            bool named = error.rfind(verifier_source_name, 0) == 0;
            for (const std::string& file : assembly->files)
                named = named || error.rfind(file + ":", 0) == 0;
            check(named, "a message without its file");
        }
    }
    // Only the second and third assembly are asked to record places, so the quick one isn't held
    // to this.
    check(placed.output_places.size() == placed.output.size(), "a byte without its place");
    for (const SourcePlace& place : placed.output_places)
        check(place.file < int(placed.files.size()), "a place in a file that was not read");
    check(quick_clean == placed_clean && placed_clean == general_clean, "the ways of assembling disagree on errors");
    if (quick_clean) {
        check(quick.output == placed.output, "one pass and every pass make other bytes");
        check(placed.output == general.output, "the short route and the general reader make other bytes");
    }
    // The short route hands what it cannot place to the general steps: the same messages, bytes and
    // places. (Without the places, a source with errors may replay fewer lines and say more.)
    check(placed.errors == general.errors, "the short route and the general reader give other messages");
    check(placed.output == general.output, "the short route and the general reader make other bytes");
    // Unequal sizes make this false at once, so the loop never indexes past the shorter list.
    bool same_places = placed.output_places.size() == general.output_places.size();
    for (size_t i = 0; same_places && i < placed.output_places.size(); ++i)
        same_places = placed.output_places[i].file == general.output_places[i].file &&
                      placed.output_places[i].line == general.output_places[i].line;
    check(same_places, "the short route and the general reader give the bytes other places");
    // Assembling must leave no file of its own: only the two written above may stand here.
    check_scratch_contents({verifier_source_name, verifier_equates_name}, nullptr);
    return 0;
}
