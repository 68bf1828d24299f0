// Output files written whole or not at all: the text goes to a new temporary
// file in the folder of its name and is renamed into place once complete, so a
// reader (or a second run) never sees half a file; and a file that would
// replace one of the run's inputs is not written.
#pragma once

#include <cstdio>
#include <string>

// Exit code of a run in which an output file could not be written.
constexpr int exit_output_failed = 4;

// Where an output file stands.
enum class OutputState {
    open,           // stream takes the text
    done,           // in place under its name (or never opened)
    replaces_input, // its name leads to an input of the run: not written
    cannot_create,  // no temporary file (or the device) could be opened
    cannot_write,   // writing, closing or renaming failed
    cannot_back_up, // the old file could not be moved to the backup name: kept
};

// One output file while it is written.
struct OutputFile {
    std::string name;       // the name the file gets
    std::string place;      // the path renamed onto: the name, or the file its link leads to
    std::string temporary;  // the temporary file beside place; empty when written in place
    std::string backup;     // the backup name given to close_output_file, for messages
    std::string refused;    // the name that would have replaced an input
    FILE* stream = nullptr; // where the text goes while the state is open
    OutputState state = OutputState::done;
    int error = 0;              // errno of a failure
    bool shared_buffer = false; // stream writes through the buffer of the open output file
};

// Remembers an open input file (program, control or symbol file) by device and inode.
void note_input_file(FILE* file);
// Forgets every input noted.
void reset_input_files();
// True when name leads, by itself or through links, to a file noted as an input.
bool is_input_file(const char* name);

// Opens file.stream for name: a new temporary file beside it (beside the file a
// symbolic link leads to), or, for a name that leads to a device or a pipe, that
// device itself. False, with the state saying why, when name leads to an input,
// to a directory, or nothing can be opened.
bool open_output_file(OutputFile& file, const std::string& name);
// Closes the stream and renames the temporary file to the name; when backup_name
// is given, a file of the name that exists is first renamed to it. False, with
// the state saying why and the temporary file removed, when anything failed;
// a file of the name is then left as it was.
bool close_output_file(OutputFile& file, const char* backup_name = nullptr);
// Closes the stream and removes the temporary file; a file of the name stays as it was.
void discard_output_file(OutputFile& file);
// Writes the message for a failed output file to standard error. The texts
// begin the messages of a file that could not be created or written; the name
// and the reason follow them ("Can't open output file game.a: Is a directory").
void report_output_failure(const OutputFile& file, const char* create_text = "Can't open output file",
                           const char* write_text = "Can't write output file");
