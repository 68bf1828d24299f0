// kavo's entry: the command line read from left to right, the symbol files it
// names, the program loader and the "Program:" line, then the passes.
#pragma once

// Runs kavo over its arguments and returns the exit code.
int kavo_main(int argc, char** argv);
