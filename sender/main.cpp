// sender: sends files to a HALVIX machine in REMOTE mode over a serial line.
#include "sender_main.h"

int main(int argc, char** argv) { return sender_main(argc, argv); }
