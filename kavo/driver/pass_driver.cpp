// The pass driver: analysis or control file, then symbol table, source,
// equates and, after an analysis, the default control file.
#include "kavo/driver/pass_driver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "kavo/analysis/address_pairs.h"
#include "kavo/analysis/flow_trace.h"
#include "kavo/analysis/range_builder.h"
#include "kavo/analysis/tracer.h"
#include "kavo/control/control_reader.h"
#include "kavo/control/control_writer.h"
#include "kavo/driver/labels_step.h"
#include "kavo/driver/verify_step.h"
#include "kavo/driver/watch.h"
#include "kavo/model/files.h"
#include "kavo/model/names.h"
#include "kavo/model/output_file.h"
#include "kavo/model/settings.h"
#include "kavo/model/tables.h"
#include "kavo/symbols/label_naming.h"
#include "kavo/symbols/label_table.h"
#include "kavo/symbols/reference_scan.h"
#include "kavo/writer/html_page.h"
#include "kavo/writer/kept_source.h"
#include "kavo/writer/source_frame.h"
#include "kavo/writer/xref_file.h"
#include "kavo/writer/source_writer.h"

namespace {

constexpr int exit_control_file = 1;

// Counts the next pass and writes its progress line.
void start_pass(const char* title)
{
    ++pass_number;
    std::fprintf(stderr, "Pass - %u - %s\n", pass_number, title);
}

void analyse()
{
    start_pass("Analyzing.");
    if (settings.analysis_mode == 't') {
        start_pass("Building default control file.");
        trace_flow(settings.load_address, settings.program_end, settings.start_address);
        return;
    }
    if (settings.analysis_mode == 'c') {
        fill(code_map, 1);
        start_pass("Building default control file.");
        trace_assume_code(settings.load_address, settings.program_end, settings.start_address);
    } else {
        fill(code_map, 0);
        start_pass("Building default control file.");
        trace_assume_data(settings.load_address, settings.program_end, settings.start_address);
    }
    build_ranges(settings.load_address, settings.program_end);
    place_known_data(settings.load_address, settings.program_end);
}

// The control file to read: base name + ".ct", or, when only the name that the
// old 8-character rule made exists, that one with a note; "" when neither exists.
std::string find_control_file()
{
    const std::string& name = settings.control_name;
    if (file_exists(name.c_str()))
        return name;
    std::string old_name = make_name(short_base_name(settings.program_path.c_str()), ".ct");
    if (old_name == name || !file_exists(old_name.c_str()))
        return "";
    std::fprintf(stderr, "\nNote: %s not found, reading %s (the name cut to 8 characters, as before)\n",
                 name.c_str(), old_name.c_str());
    return old_name;
}

// Reads the control file; returns 0 when the passes may go on, else the exit code.
int read_control()
{
    std::string name = find_control_file();
    if (name.empty()) {
        std::fprintf(stderr, "\nCan't find control file\n");
        std::fprintf(stderr, "(looked for %s; kavo -c %s writes a default.ct to start from)\n",
                     settings.control_name.c_str(), settings.program_path.c_str());
        return exit_control_file;
    }
    FILE* file = open_for_reading(name.c_str(), "r");
    if (!file) {
        std::fprintf(stderr, "\nCan't access control file\n");
        return exit_control_file;
    }
    note_input_file(file);
    std::string text;
    bool whole = read_whole_file(file, text_file_limit, text);
    std::fclose(file);
    if (!whole) {
        std::fprintf(stderr, "\nControl file %s is larger than 64 MiB\n", name.c_str());
        return exit_control_file;
    }
    FILE* lines = fmemopen(text.data(), text.size(), "r");
    if (!lines) {
        std::fprintf(stderr, "\nCan't access control file\n");
        return exit_control_file;
    }
    uint32_t errors = read_control_file(lines);
    std::fclose(lines);
    if (errors != 0) {
        std::fprintf(stderr, "\n%u errors\n", errors);
        return exit_control_file;
    }
    warn_entries_outside(settings.load_address, settings.program_end, stderr);
    return 0;
}

// Writes the file base name + extension with write; false after its message when it failed.
template <typename Write> bool write_output(const char* extension, Write write)
{
    OutputFile file;
    if (open_output_file(file, make_name(settings.base_name.c_str(), extension))) {
        write(file.stream);
        if (close_output_file(file))
            return true;
    }
    report_output_failure(file);
    return false;
}

// Writes the page and the cross-reference table that --html and --xref ask for
// from the kept lines of the source; false when one failed.
bool page_pass(KeptSource& kept)
{
    settle_cross_references(kept);
    const char* name = settings.console_output ? "stdout" : settings.base_name.c_str();
    bool written = true;
    if (settings.html && !write_output(".html", [&](FILE* out) { write_html_page(out, kept, name); }))
        written = false;
    if (settings.xref && !write_output(".xref", [&](FILE* out) { write_xref_table(out, kept, name); }))
        written = false;
    return written;
}

// Writes the source to base name + ".a", or to standard output with -p, keeping
// its lines in kept for the page when one is asked for; false when it failed.
bool source_pass(KeptSource& kept)
{
    bool keep = settings.html || settings.xref;
    LineReader keeper = keeping_reader(kept, keep ? settings.program_end - settings.load_address : 0);
    const LineReader* reader = keep ? &keeper : nullptr;
    if (settings.console_output) {
        start_pass("Writing code");
        write_source(stdout, "stdout", reader);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "\nCan't write the source to standard output: %s\n", std::strerror(errno));
            return false;
        }
        return true;
    }
    OutputFile file;
    FILE* source = open_source(file, settings.base_name.c_str());
    if (!source)
        return false;
    start_pass("Writing code");
    write_source(source, settings.base_name.c_str(), reader);
    if (!close_output_file(file)) {
        report_output_failure(file);
        return false;
    }
    return true;
}

// Writes the equates to base name + ".lb" or standard output; false when the file failed.
bool equates_pass()
{
    if (settings.console_output) {
        write_equates(stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout);
    }
    OutputFile file;
    if (!open_output_file(file, make_name(settings.base_name.c_str(), ".lb"))) {
        report_output_failure(file, "Can't open equates file", "Can't write equates file");
        std::fprintf(stderr, "The equates go to standard output.\n");
        write_equates(stdout);
        std::fflush(stdout);
        return false;
    }
    write_equates(file.stream);
    if (!close_output_file(file)) {
        report_output_failure(file, "Can't open equates file", "Can't write equates file");
        return false;
    }
    return true;
}

// Writes the ld65 configuration of a ca65 source to base name + ".cfg", or to
// standard output with -p; false when the file failed.
bool linker_config_pass()
{
    if (settings.console_output) {
        write_linker_config(stdout, "stdout");
        return std::fflush(stdout) == 0 && !std::ferror(stdout);
    }
    return write_output(".cfg", [](FILE* out) { write_linker_config(out, settings.base_name.c_str()); });
}

} // namespace

int run_passes()
{
    pass_number = 0;
    bool analysis =
        settings.analysis_mode == 'c' || settings.analysis_mode == 'd' || settings.analysis_mode == 't';
    if (analysis) {
        analyse();
    } else {
        int code = read_control();
        if (code != 0)
            return code;
    }

    if (settings.check) {
        start_pass("Verifying.");
        return settings.watch ? watch_source() : check_source();
    }

    if (analysis)
        find_address_pairs(settings.load_address, settings.program_end,
                           [](uint16_t address) { return find_label(address) != nullptr; });

    start_pass("Building symbol table.");
    scan_references();
    if (settings.syntax != Syntax::kavo)
        mark_address_pairs();
    // The other syntaxes show where to begin reading, referred to or not.
    if (settings.syntax != Syntax::kavo && settings.start_address >= settings.load_address &&
        settings.start_address < settings.program_end)
        name_start_address(settings.start_address);
    // Every name the source will mention: the writers clear the marks of the labels they define.
    AddressBitmap named{};
    if (settings.labels)
        named = label_map;

    KeptSource kept;
    bool written = source_pass(kept);
    if (!equates_pass())
        written = false;
    if (written && (settings.html || settings.xref) && !page_pass(kept))
        written = false;
    if (settings.syntax == Syntax::ca65 && !linker_config_pass())
        written = false;
    if (settings.labels && !write_labels_file(marked_labels(named)))
        written = false;
    // The pairs go into default.ct where its form is not the specified one of -c and -d in kavo's syntax.
    if (settings.analysis_mode == 't') {
        std::vector<std::string> options = trace_option_lines();
        for (const std::string& line : address_pair_option_lines())
            options.push_back(line);
        if (write_control_file("default", options, trace_range_comments()) != 0)
            written = false;
    } else if (analysis && settings.syntax != Syntax::kavo) {
        if (write_control_file("default", address_pair_option_lines(), {}) != 0)
            written = false;
    } else if (analysis && write_control_file("default") != 0) {
        written = false;
    }
    if (!written) {
        report_verify_skipped();
        return exit_output_failed;
    }
    if (settings.verify) {
        start_pass("Verifying.");
        return verify_source();
    }
    return 0;
}
