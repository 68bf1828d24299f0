// Program files that come in a container (disk image, tape, cartridge, ROM,
// DOS binary): recognised by their contents, the program taken out and handed
// to the passes as the loader hands on a plain program file.
#pragma once

// Takes --file, --bank, --segment and --list into the settings before the
// program files are read, so that they hold wherever they stand.
void take_container_options(int argc, char** argv);
// Reads the value of --bank or --segment: decimal digits, at most five; false otherwise.
bool parse_container_number(const char* value, int& number);
// Loads a program file: a container's program, or a plain file through the
// loader. Returns 0, command_line_finished after --list, or the exit code
// after its message.
int load_program_file(const char* path);
