// --watch: --check run again whenever the source, its equates or a file it
// includes is written, one line a verdict, until a signal ends it.
#pragma once

// Checks the source, then watches the folders of its files and checks again
// after each change once 100 ms have passed without another; ends with 0 on
// SIGINT or SIGTERM.
int watch_source();
