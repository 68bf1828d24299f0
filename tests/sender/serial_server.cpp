// ser2net for tests: configuration, start, the port it listens on, stop.
#include "tests/sender/serial_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace {

// Longest wait for ser2net to listen.
constexpr int server_start_ms = 10000;

// The accepter text of each kind, port 0 letting the system choose.
const char* accepter_of(ServerKind kind)
{
    switch (kind) {
    case ServerKind::telnet:
        return "telnet,tcp,127.0.0.1,0";
    case ServerKind::rfc2217:
        return "telnet(rfc2217),tcp,127.0.0.1,0";
    default:
        return "tcp,127.0.0.1,0";
    }
}

// The socket inodes among a process's open descriptors.
std::set<unsigned long> socket_inodes(pid_t pid)
{
    std::set<unsigned long> inodes;
    std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = opendir(dir.c_str());
    // A process that is gone or may not be inspected gives an empty set, so callers see it as
    // having no sockets.
    if (fds == nullptr)
        return inodes;
    while (dirent* entry = readdir(fds)) {
        char target[64];
        std::string path = dir + "/" + entry->d_name;
        // readlink adds no terminating zero, hence the byte kept free for it. The entries "." and
        // ".." are no symbolic links, fail here and are skipped.
        ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        if (length <= 0)
            continue;
        target[length] = '\0';
        unsigned long inode = 0;
        // A socket's link reads like socket:[48213]; files, pipes and terminals don't match and
        // are left out.
        if (sscanf(target, "socket:[%lu]", &inode) == 1)
            inodes.insert(inode);
    }
    closedir(fds);
    return inodes;
}

} // namespace

bool have_ser2net()
{
    return access(ser2net_path, X_OK) == 0;
}

// Joins two views of the system: the inodes behind the process's descriptors, and the kernel's
// tables, which list sockets by inode without naming a process.
std::vector<ListeningSocket> listening_sockets(pid_t pid)
{
    std::set<unsigned long> inodes = socket_inodes(pid);
    std::vector<ListeningSocket> sockets;
    for (int family : {AF_INET, AF_INET6}) {
        std::ifstream table(family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6");
        std::string line;
        std::getline(table, line); // the column names
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
            unsigned long inode = 0;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
                inode;
            // 0A is LISTEN.
            size_t colon = local.find(':');
            if (state != "0A" || inodes.count(inode) == 0 || colon == std::string::npos)
                continue;
            // The kernel writes the address as 32-bit words in the host's byte order.
            uint32_t words[4] = {};
            // Eight hex digits make one word, so an IPv4 address (colon at 8) fills one and an
            // IPv6 address (colon at 32) four. On a little-endian host 0100007F is stored as the
            // bytes 7F 00 00 01, which inet_ntop prints as 127.0.0.1.
            for (size_t w = 0; w < colon / 8 && w < 4; w++)
                words[w] = uint32_t(strtoul(local.substr(w * 8, 8).c_str(), nullptr, 16));
            char text[INET6_ADDRSTRLEN] = "";
            inet_ntop(family, words, text, sizeof text);
            // Unlike the address, the port is printed as a plain number: 1F90 is 8080, with no
            // bytes to swap.
            sockets.push_back({text, uint16_t(strtoul(local.c_str() + colon + 1, nullptr, 16))});
        }
    }
    return sockets;
}

uint16_t listening_port(pid_t pid)
{
    for (const ListeningSocket& socket : listening_sockets(pid)) {
        if (socket.address == "127.0.0.1")
            return socket.port;
    }
    return 0;
}

bool start_serial_server(SerialServer& server, ServerKind kind, const std::string& device,
                         const std::string& folder, std::string& error)
{
    // The file names are fixed, so servers running at the same time each need a folder of their
    // own.
    std::string config = folder + "/ser2net.yaml";
    std::ofstream out(config);
    out << "connection: &line\n"
        << "  accepter: " << accepter_of(kind) << "\n"
        << "  connector: serialdev," << device << ",9600n81,local\n"
        << "  options:\n"
        << "    kickolduser: true\n";
    // Closing flushes the text to disk before the child opens it.
    out.close();
    // -n: in the foreground; -u: no lock files; -P: a pid file of its own.
    server.child = start_child({ser2net_path, "-n", "-u", "-c", config, "-P", folder + "/ser2net.pid"},
                               folder + "/ser2net.out", folder + "/ser2net.err", false);
    if (server.child.pid <= 0) {
        error = "ser2net did not start";
        return false;
    }
    int code = 0;
    // The end of the child also ends the wait, so that a failed start is reported at once. A true
    // result therefore doesn't prove that it listens, and the port is checked as well.
    bool ready = wait_until(
        [&] {
            if (child_ended(server.child, code))
                return true;
            server.port = listening_port(server.child.pid);
            return server.port != 0;
        },
        server_start_ms);
    if (!ready || server.port == 0) {
        error = "ser2net does not listen: " + read_text(folder + "/ser2net.err");
        stop_serial_server(server);
        return false;
    }
    return true;
}

void stop_serial_server(SerialServer& server, bool kill_hard)
{
    // kill with pid 0 would signal the test's own process group, and with -1 every process it may
    // signal.
    if (server.child.pid <= 0)
        return;
    kill(server.child.pid, kill_hard ? SIGKILL : SIGTERM);
    wait_child(server.child, 5000);
}

uint16_t refusing_port(int& fd)
{
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    // The port stays 0 from the initialisation, so bind picks a free one and getsockname reads it
    // back. The caller must keep fd open for as long as the port has to refuse, since closing it
    // frees the port for others.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}
