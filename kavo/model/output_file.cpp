// Output files through a temporary file and a rename, the inputs of the run
// by device and inode, and the messages of a failed output file.
#include "kavo/model/output_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One input file of the run.
struct InputFile {
    dev_t device;
    ino_t inode;
};

std::vector<InputFile> input_files;
unsigned temporary_count; // names the temporary files of this process apart
pid_t process_id;         // of this process, asked once (0 until then)

// The buffer of the one output file open at a time: large, so that a big
// source goes out in few writes, and static, so that it costs only the pages
// a file fills. A second file open at the same time takes the stream's own.
char shared_buffer[1 << 16];
bool shared_buffer_taken;

// How often a fresh temporary name is tried when the last one exists.
constexpr int temporary_name_tries = 100;

// The folder part of a path with its separator ("dir/"), or "" for a plain name.
std::string folder_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Sets the failure state with the error; returns false.
bool fail(OutputFile& file, OutputState state, int error = errno)
{
    file.error = error;
    file.state = state;
    return false;
}

// Creates a new temporary file in folder with the given permission bits; -1 when none can be made.
int create_temporary(OutputFile& file, const std::string& folder, mode_t mode)
{
    if (process_id == 0)
        process_id = getpid();
    for (int i = 0; i < temporary_name_tries; ++i) {
        file.temporary =
            folder + ".kavo-" + std::to_string(process_id) + "-" + std::to_string(temporary_count++) + ".tmp";
        int fd = open(file.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Gives the shared buffer back once the file's stream is closed.
void release_buffer(OutputFile& file)
{
    if (file.shared_buffer) {
        shared_buffer_taken = false;
        file.shared_buffer = false;
    }
}

// True when st, the status of a file, is that of an input noted.
bool is_noted_input(const struct stat& st)
{
    for (const InputFile& input : input_files)
        if (input.device == st.st_dev && input.inode == st.st_ino)
            return true;
    return false;
}

} // namespace

void note_input_file(FILE* file)
{
    struct stat st;
    if (file && fstat(fileno(file), &st) == 0)
        input_files.push_back(InputFile{st.st_dev, st.st_ino});
}

void reset_input_files()
{
    input_files.clear();
    temporary_count = 0;
    process_id = 0;
}

bool is_input_file(const char* name)
{
    struct stat st;
    return stat(name, &st) == 0 && is_noted_input(st);
}

bool open_output_file(OutputFile& file, const std::string& name)
{
    file = OutputFile{};
    file.name = name;
    file.place = name;
    mode_t mode = 0666; // less the umask, as for any new file
    bool keeps_bits = false;
    // lstat first: only a symbolic link needs the stat of the file it leads to.
    struct stat st;
    bool exists = lstat(name.c_str(), &st) == 0;
    bool is_link = exists && S_ISLNK(st.st_mode);
    if (is_link)
        exists = stat(name.c_str(), &st) == 0; // a dangling link is written like a new file
    if (exists) {
        if (is_noted_input(st)) {
            file.refused = name;
            file.state = OutputState::replaces_input;
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            return fail(file, OutputState::cannot_create, EISDIR);
        }
        if (!S_ISREG(st.st_mode)) {
            // A device or a pipe takes the text as it comes; there is nothing to rename.
            file.stream = std::fopen(name.c_str(), "w");
            if (!file.stream)
                return fail(file, OutputState::cannot_create);
            file.state = OutputState::open;
            return true;
        }
        mode = st.st_mode & 07777;
        keeps_bits = true;
        if (is_link) {
            // The link stays, the file it leads to gets the new text.
            if (char* real = realpath(name.c_str(), nullptr)) {
                file.place = real;
                std::free(real);
            }
        }
    }
    int fd = create_temporary(file, folder_of(file.place), mode);
    if (fd < 0) {
        file.temporary.clear();
        return fail(file, OutputState::cannot_create);
    }
    if (keeps_bits)
        fchmod(fd, mode); // the old file's bits, which the umask took from when creating
    file.stream = fdopen(fd, "w");
    if (!file.stream) {
        int error = errno;
        close(fd);
        unlink(file.temporary.c_str());
        file.temporary.clear();
        return fail(file, OutputState::cannot_create, error);
    }
    if (!shared_buffer_taken) {
        std::setvbuf(file.stream, shared_buffer, _IOFBF, sizeof shared_buffer);
        shared_buffer_taken = true;
        file.shared_buffer = true;
    }
    file.state = OutputState::open;
    return true;
}

bool close_output_file(OutputFile& file, const char* backup_name)
{
    if (file.state != OutputState::open)
        return file.state == OutputState::done;
    errno = 0;
    bool failed = std::ferror(file.stream) != 0 || std::fflush(file.stream) != 0;
    int error = errno;
    if (std::fclose(file.stream) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    file.stream = nullptr;
    release_buffer(file);
    if (failed) {
        discard_output_file(file);
        return fail(file, OutputState::cannot_write, error != 0 ? error : EIO);
    }
    if (file.temporary.empty()) {
        file.state = OutputState::done;
        return true;
    }
    bool backed_up = false;
    if (backup_name) {
        file.backup = backup_name;
        if (is_input_file(backup_name)) {
            discard_output_file(file);
            file.refused = backup_name;
            file.state = OutputState::replaces_input;
            return false;
        }
        if (std::rename(file.place.c_str(), backup_name) == 0) {
            backed_up = true;
        } else if (errno != ENOENT) { // no old file: nothing to keep
            int reason = errno;
            discard_output_file(file);
            return fail(file, OutputState::cannot_back_up, reason);
        }
    }
    if (std::rename(file.temporary.c_str(), file.place.c_str()) != 0) {
        int reason = errno;
        discard_output_file(file);
        if (backed_up)
            std::rename(backup_name, file.place.c_str()); // the old file back under its name
        return fail(file, OutputState::cannot_write, reason);
    }
    file.temporary.clear();
    file.state = OutputState::done;
    return true;
}

void discard_output_file(OutputFile& file)
{
    if (file.stream) {
        std::fclose(file.stream);
        file.stream = nullptr;
        release_buffer(file);
    }
    if (!file.temporary.empty()) {
        unlink(file.temporary.c_str());
        file.temporary.clear();
    }
}

void report_output_failure(const OutputFile& file, const char* create_text, const char* write_text)
{
    const char* reason = std::strerror(file.error);
    switch (file.state) {
    case OutputState::replaces_input:
        std::fprintf(stderr, "\nOutput %s would overwrite an input, not written\n", file.refused.c_str());
        break;
    case OutputState::cannot_create:
        std::fprintf(stderr, "\n%s %s: %s\n", create_text, file.name.c_str(), reason);
        break;
    case OutputState::cannot_write:
        std::fprintf(stderr, "\n%s %s: %s\n", write_text, file.name.c_str(), reason);
        break;
    case OutputState::cannot_back_up:
        std::fprintf(stderr, "\nCan't back up %s to %s: %s; %s is kept, the new one not written\n",
                     file.name.c_str(), file.backup.c_str(), reason, file.name.c_str());
        break;
    case OutputState::open:
    case OutputState::done:
        break;
    }
}
