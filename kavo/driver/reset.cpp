// Start-up clearing and the full reset of every kavo subsystem.
#include "kavo/driver/reset.h"

#include <cstring>

#include "kavo/analysis/flow_trace.h"
#include "kavo/driver/platform_step.h"
#include "kavo/model/call_tables.h"
#include "kavo/model/cpu.h"
#include "kavo/model/platform_facts.h"
#include "kavo/model/output_file.h"
#include "kavo/model/settings.h"
#include "kavo/model/tables.h"
#include "kavo/symbols/label_naming.h"
#include "kavo/symbols/label_table.h"
#include "kavo/writer/source_writer.h"

namespace {

bool tables_used; // a run of this process has filled the tables

} // namespace

void init_tables()
{
    // The first run finds its static tables zero already; clearing them would
    // only touch every page of them.
    if (tables_used) {
        std::memset(memory, 0, sizeof memory);
        fill(label_map, 0);
        fill(imm_low_map, 0);
        fill(imm_high_map, 0);
        init_call_tables();
    }
    tables_used = true;
}

void reset_kavo_state()
{
    reset_model_tables();
    reset_cpu_selection();
    reset_settings();
    reset_input_files();
    reset_call_tables();
    reset_label_table();
    reset_label_naming();
    reset_writer_state();
    reset_flow_trace();
    reset_platform_facts();
    reset_platform_step();
}
