// Temporary sources for the verifier, and runs of ca65/ld65, 64tass, acme, dasm and xa.
#include "tests/verify/verify_support.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Assembles the same t.s in two ways, with kavo's own assembler in this process and with a real
// assembler run as a child process, so that tests can set the results side by side. The source has
// to be in the directory before run_real_assembler is called, for it only reads t.s. The real
// assembler leaves its result in t.bin, and its messages gather in the log that the caller passes.
int run(const TempDir& dir, const std::string& program, const std::vector<std::string>& args,
        std::string* log)
{
    std::string path = find_on_path(program);
    if (path.empty()) {
        *log = program + ": not found on PATH";
        // 127 is the shell's status for a command not found. Being nonzero, it counts as a failed
        // assembly.
        return 127;
    }
    RunResult result = run_program(path, args, dir.path.string());
    *log += result.out + result.err;
    return result.exit_code;
}

} // namespace

// Empty equates write no t.lb but do not remove one either, so a directory used again keeps the
// file of an earlier call.
Assembly assemble_text(const TempDir& dir, SourceSyntax syntax, const std::string& source,
                       const std::string& equates, bool object_form, uint16_t origin)
{
    dir.write_text("t.s", source);
    if (!equates.empty())
        dir.write_text("t.lb", equates);
    AssemblyRequest request;
    request.syntax = syntax;
    request.source_path = dir.file("t.s");
    request.object_form = object_form;
    request.origin = origin;
    Assembly assembly;
    assemble_source(request, &assembly);
    return assembly;
}

bool have_real_assembler(SourceSyntax syntax)
{
    switch (syntax) {
    case SourceSyntax::ca65:
        // ca65 only makes an object file; without ld65 there would be no program bytes to compare.
        return !find_on_path("ca65").empty() && !find_on_path("ld65").empty();
    case SourceSyntax::tass64:
        return !find_on_path("64tass").empty();
    case SourceSyntax::acme:
        return !find_on_path("acme").empty();
    case SourceSyntax::dasm:
        return !find_on_path("dasm").empty();
    case SourceSyntax::xa:
        return !find_on_path("xa").empty();
    case SourceSyntax::kavo:
        return false;
    }
    return false;
}

bool run_real_assembler(const TempDir& dir, SourceSyntax syntax, bool object_form, uint16_t origin,
                        std::vector<uint8_t>* output, std::string* log)
{
    log->clear();
    // A t.bin from an earlier run is removed so that its bytes cannot pass for the result of this
    // one.
    std::remove(dir.file("t.bin").c_str());
    int status = 1;
    switch (syntax) {
    case SourceSyntax::ca65: {
        char config[200];
        // The memory area runs from origin to the top of the address space: origin $1000 gives the
        // size $0f000. Five digits are needed because origin 0 gives $10000. The doubled percent
        // sign leaves %O, which ld65 replaces by the name after -o.
        std::snprintf(config, sizeof config,
                      "MEMORY { RAM: start = $%04x, size = $%05x, file = %%O; }\n"
                      "SEGMENTS { CODE: load = RAM, type = rw; }\n",
                      unsigned(origin), unsigned(0x10000 - origin));
        dir.write_text("t.cfg", config);
        status = run(dir, "ca65", {"-o", "t.ca65.o", "t.s"}, log);
        if (status == 0)
            status = run(dir, "ld65", {"-C", "t.cfg", "-o", "t.bin", "t.ca65.o"}, log);
        break;
    }
    case SourceSyntax::tass64:
        // With -b 64tass writes the bare bytes; without it the load address comes first. The acme
        // and dasm formats below make the same choice.
        if (object_form)
            status = run(dir, "64tass", {"-q", "-b", "-o", "t.bin", "t.s"}, log);
        else
            status = run(dir, "64tass", {"-q", "-o", "t.bin", "t.s"}, log);
        break;
    case SourceSyntax::acme:
        status = run(dir, "acme", {"-f", object_form ? "plain" : "cbm", "-o", "t.bin", "t.s"}, log);
        break;
    case SourceSyntax::dasm:
        status = run(dir, "dasm", {"t.s", object_form ? "-f3" : "-f1", "-ot.bin"}, log);
        break;
    case SourceSyntax::xa:
        // object_form plays no part here: xa adds no load address, so one can only come from the
        // source itself.
        status = run(dir, "xa", {"-M", "-O", "PETSCII", "-o", "t.bin", "t.s"}, log);
        break;
    case SourceSyntax::kavo:
        *log = "the kavo syntax has no assembler here";
        return false;
    }
    if (status != 0)
        return false;
    // output is filled only after success; on failure it keeps what it held.
    std::string bytes = read_file(dir.file("t.bin"));
    output->assign(bytes.begin(), bytes.end());
    return true;
}

std::string error_text(const Assembly& assembly)
{
    std::string text;
    for (const std::string& error : assembly.errors)
        text += error + "\n";
    return text;
}

// One missing assembler is enough to skip the whole test program, not just the tests of its
// dialect.
void require_real_assemblers()
{
    for (SourceSyntax syntax : {SourceSyntax::ca65, SourceSyntax::tass64, SourceSyntax::acme,
                                SourceSyntax::dasm, SourceSyntax::xa}) {
        if (!have_real_assembler(syntax)) {
            skip_test_binary("ca65/ld65, 64tass, acme, dasm or xa missing: install the Debian packages cc65, "
                             "64tass, acme, dasm, xa65");
        }
    }
}

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line end is still taken. A closing line end adds no empty line:
        // "a\n\nb\n" gives "a", "" and "b".
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The last line gets a line end too, so a text split and joined comes back the same only if it
// ended with one.
std::string join_lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::string prelude(SourceSyntax syntax)
{
    switch (syntax) {
    case SourceSyntax::ca65:
        return "        .org $1000\n";
    case SourceSyntax::tass64:
    case SourceSyntax::acme:
    case SourceSyntax::xa:
        return "        * = $1000\n";
    case SourceSyntax::dasm:
        return "        processor 6502\n        org $1000\n";
    case SourceSyntax::kavo:
        break;
    }
    return "";
}
