// The rebuild oracle of the other syntaxes: the source and equates that kavo
// wrote for ca65, 64tass, ACME, dasm or xa, assembled with exactly the command its
// header names, and the rebuilt file compared with the program file byte for
// byte, load address or byte count included.
#pragma once

#include <string>
#include <vector>

namespace rebuild {

// The --syntax names that have a rebuild command.
extern const char* const syntax_names[5];

// What one rebuild gave: ran is false when a command failed (error holds its
// output); difference is empty when the rebuilt file equals the program file.
struct Outcome {
    bool ran = false;
    std::string error;
    std::string difference;
    std::string rebuilt;
};

// True when the assemblers of the syntax can be started.
bool have_tools(const std::string& syntax);
// The Debian package that brings the assembler of the syntax.
const char* package_of(const std::string& syntax);
// The rebuild command of base.a as one line, out the file it makes.
std::string command_text(const std::string& syntax, const std::string& base, const std::string& out,
                         bool object);
// The commands of the rebuild, each an argument list.
std::vector<std::vector<std::string>> commands(const std::string& syntax, const std::string& base,
                                               const std::string& out, bool object);
// Rebuilds base.a in dir and compares the result with the program file's bytes.
Outcome rebuild(const std::string& dir, const std::string& syntax, const std::string& base,
                const std::string& program, bool object);
// Where two program files first differ, named by the 6502 address of the
// byte ("load address" or "byte count" for the first two); "" when equal.
std::string first_difference(const std::string& rebuilt, const std::string& program, bool object);

} // namespace rebuild
