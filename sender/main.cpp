// sender: sends files to a HALVIX machine in REMOTE mode over a serial line.
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "sender/sender_main.h"

namespace {

// Opens /dev/null on any of the standard descriptors that is closed, so that
// nothing opened later (the serial device above all) becomes standard output
// and receives the console text.
void fill_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1)
            continue;
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != -1 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    fill_standard_descriptors();
    // Console output into a pipe whose reader has gone must fail quietly, not
    // end the program while the serial port is open and the remote is waiting.
    signal(SIGPIPE, SIG_IGN);
    return sender_main(argc, argv);
}
