// kavo, the reverse assembler for the 6502: the process around kavo_main.
#include "kavo/driver/command_line.h"

int main(int argc, char** argv)
{
    return kavo_main(argc, argv);
}
