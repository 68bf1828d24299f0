// A scripted serial line, clock, keyboard and file list that stand in for the
// driver and the console behind the protocol library, so that its waits,
// tries and time-outs run in ticks of a fake clock and its aborts end only a
// child process.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// A byte that the receiver sends, available from a given tick on.
struct Arrival {
    uint32_t tick;
    uint8_t byte;
};

// Something the sender sent: a whole block (send_block) or a single byte (put_comm).
struct SentItem {
    uint32_t tick;
    bool block;
    std::vector<uint8_t> bytes;
};

// The state of the scripted line. The clock advances one tick each time the
// sender finds nothing to read: time passes only while the line is idle.
struct ScriptedLine {
    uint32_t now = 0;
    std::deque<Arrival> incoming;
    std::vector<SentItem> sent;
    std::function<void(const SentItem&)> on_send; // the scripted receiver
    uint32_t ctrl_c_tick = UINT32_MAX;            // Ctrl-C is typed from this tick on
    uint32_t hang_up_tick = UINT32_MAX;           // the line closes at this tick
    std::string result_path;                      // where a child leaves its outcome
};

// The one scripted line.
ScriptedLine& scripted_line();
// Clears the line and the file list.
void reset_scripted_line();
// Lets the receiver send bytes, available delay ticks from now.
void deliver(const std::vector<uint8_t>& bytes, uint32_t delay);
// Sets the file list to entries of directory prefix, name and size.
struct ListedFile {
    std::string dir;
    std::string name;
    uint32_t size;
};
void set_file_list(const std::vector<ListedFile>& files);

// What a scenario run in a child process left behind.
struct ScenarioOutcome {
    int exit_code = -1;  // 0 when the body returned, 3 after abort_transfer
    int result = 0;      // the body's return value
    std::string console; // everything printed on standard output
    std::vector<SentItem> sent;
    uint32_t end_tick = 0; // the clock when the child ended
};

// Runs body in a child process with standard output captured.
ScenarioOutcome run_scenario(const std::function<int()>& body);
