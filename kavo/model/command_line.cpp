// Placeholder until the command line and loader are written.
#include "kavo/model/command_line.h"

#include "kavo/model/pass_driver.h"
#include "kavo/model/reset.h"

int kavo_main(int, char**)
{
    init_tables();
    return run_passes();
}
