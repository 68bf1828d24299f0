// sender: sends files to a HALVIX machine in REMOTE mode over a serial line.
#include <csignal>

#include "sender/sender_main.h"

int main(int argc, char** argv)
{
    // Console output into a pipe whose reader has gone must fail quietly, not
    // end the program while the serial port is open and the remote is waiting.
    signal(SIGPIPE, SIG_IGN);
    return sender_main(argc, argv);
}
