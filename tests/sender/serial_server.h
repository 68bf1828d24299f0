// ser2net from Debian in front of a serial line, for tests: started in the
// foreground with a generated configuration of one connection, bound to
// 127.0.0.1 on a port the system chooses, found through the process's own
// listening socket.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <sys/types.h>

#include "tests/sender/batch_run.h"

// How the server speaks on its network side.
enum class ServerKind { raw, telnet, rfc2217 };

// A running ser2net.
struct SerialServer {
    Child child;
    uint16_t port = 0; // where it listens on 127.0.0.1
};

// Path of the ser2net program.
constexpr const char* ser2net_path = "/usr/sbin/ser2net";

// True when ser2net is installed.
bool have_ser2net();
// Starts ser2net for one connection to a serial device at 9600 8N1, its
// configuration and output in folder, and waits until it listens; false with
// a reason in error.
bool start_serial_server(SerialServer& server, ServerKind kind, const std::string& device,
                         const std::string& folder, std::string& error);
// Ends ser2net: SIGTERM, or SIGKILL when kill_hard (the connection then ends without ceremony).
void stop_serial_server(SerialServer& server, bool kill_hard = false);
// A socket on which a process listens.
struct ListeningSocket {
    std::string address; // IPv4 or IPv6, as text
    uint16_t port = 0;
};

// The sockets on which a process listens, IPv4 and IPv6.
std::vector<ListeningSocket> listening_sockets(pid_t pid);
// The port on which a process listens on 127.0.0.1, or 0.
uint16_t listening_port(pid_t pid);
// A port on 127.0.0.1 where nothing listens, held by a socket that is bound
// but not listening, so that a connection there is refused; its descriptor in fd.
uint16_t refusing_port(int& fd);
