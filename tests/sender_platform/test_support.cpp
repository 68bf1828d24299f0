// The recording host device, pseudo-terminal helpers, temporary folders and
// the fresh-state fixture of the platform tests.
#include "tests/sender_platform/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "sender/comm/serial_driver.h"
#include "sender/console.h"
#include "sender/file_list.h"

// Stands in for a serial port: the functions behind fake_serial_ops keep all their state in this
// one object, which a test loads with bytes and errors, then inspects after driving the platform.
// PlatformTest renews it and installs the table before each test. The other helpers work on real
// pseudo-terminals, descriptors and temporary folders.
FakeDevice fake_device;

namespace {

int fake_open(const char* path)
{
    // A failing open returns before anything is recorded, so opens counts successes only.
    if (fake_device.open_errno != 0) {
        errno = fake_device.open_errno;
        return -1;
    }
    fake_device.is_open = true;
    fake_device.path = path;
    fake_device.opens++;
    return 7;
}

int fake_configure(int, uint32_t bit_rate, int data_bits, char parity, int stop_bits)
{
    // Recorded before the error check, so refused settings show up too.
    fake_device.configures.push_back(ConfigureCall{bit_rate, data_bits, parity, stop_bits});
    if (fake_device.configure_errno != 0) {
        errno = fake_device.configure_errno;
        return -1;
    }
    return 0;
}

int fake_read_byte(int)
{
    if (fake_device.incoming.empty())
        return -1;
    uint8_t byte = fake_device.incoming.front();
    fake_device.incoming.pop_front();
    // Widened from uint8_t, a received 0xFF returns as 255 and stays distinct from the -1 for
    // nothing waiting.
    return byte;
}

int fake_write_byte(int, uint8_t byte)
{
    // With refuse_writes at 3, three calls return 0 and record nothing; the fourth takes its byte.
    if (fake_device.refuse_writes > 0) {
        fake_device.refuse_writes--;
        return 0;
    }
    fake_device.written.push_back(byte);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    fake_device.written_at.push_back(int64_t(now.tv_sec) * 1000000000 + now.tv_nsec);
    // Equality queues the reply once, behind bytes already waiting: at 6, right after the sixth
    // byte. The default -1 never matches.
    if (int(fake_device.written.size()) == fake_device.reply_after_written) {
        fake_device.incoming.insert(fake_device.incoming.end(), fake_device.reply.begin(),
                                    fake_device.reply.end());
    }
    return 1;
}

void fake_close(int)
{
    fake_device.is_open = false;
    fake_device.closes++;
}

void fake_restore_now(int) {}

int fake_input_fd(int)
{
    return -1;
}

} // namespace

// Initialized by position, so the order must follow the members of HostSerialOps.
const HostSerialOps fake_serial_ops = {
    fake_open, fake_configure, fake_read_byte, fake_write_byte, fake_close, fake_restore_now, fake_input_fd,
};

bool open_pty(PtyPair* pty)
{
    char name[256];
    if (openpty(&pty->master, &pty->slave, name, nullptr, nullptr) != 0)
        return false;
    pty->slave_path = name;
    fcntl(pty->master, F_SETFL, fcntl(pty->master, F_GETFL) | O_NONBLOCK);
    return true;
}

void close_pty(PtyPair* pty)
{
    if (pty->master >= 0)
        close(pty->master);
    if (pty->slave >= 0)
        close(pty->slave);
    // With both at -1, a second call closes nothing.
    pty->master = pty->slave = -1;
}

std::vector<uint8_t> read_master(int master, int quiet_ms)
{
    std::vector<uint8_t> bytes;
    for (;;) {
        pollfd request{master, POLLIN, 0};
        // The wait restarts after each read, so quiet_ms limits the silence between bytes and not
        // the total time.
        if (poll(&request, 1, quiet_ms) <= 0)
            break;
        uint8_t buffer[4096];
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

void write_all(int fd, const void* data, size_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (length > 0) {
        ssize_t put = write(fd, bytes, length);
        if (put > 0) {
            // A short write moves on by what was taken; the rest is tried again.
            bytes += put;
            length -= size_t(put);
        } else {
            pollfd request{fd, POLLOUT, 0};
            poll(&request, 1, 10);
        }
    }
}

std::string make_temp_dir()
{
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char name[] = "/tmp/sender_platform_XXXXXX";
    char* made = mkdtemp(name);
    return made != nullptr ? std::string(made) : std::string();
}

void remove_tree(const std::string& path)
{
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            std::string child = path + "/" + name;
            struct stat info {};
            // lstat does not follow links: a link to a folder is unlinked and its target left
            // alone.
            if (lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                remove_tree(child);
            else
                unlink(child.c_str());
        }
        closedir(dir);
    }
    rmdir(path.c_str());
}

void write_file(const std::string& path, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    for (size_t i = 0; i < size; i++)
        fputc(int(i & 0xFF), file);
    fclose(file);
}

void PlatformTest::SetUp()
{
    reset_platform();
    reset_comm();
    reset_console();
    free_list();
    fake_device = FakeDevice{};
    set_host_serial(&fake_serial_ops);
    unsetenv("ZAR");
}

void PlatformTest::TearDown()
{
    // Runs before the resets because it works through the emulated ports and the driver's saved
    // state. It also covers tests that end early on a failed assertion.
    restore_comm();
    reset_platform();
    reset_comm();
    reset_console();
    free_list();
    unsetenv("ZAR");
}
