// Which peers a listen: line accepts: the rules of --allow read from their
// text, a peer's address held against them, and the loopback addresses, on
// which sender waits when no host is named.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "sender/platform/net_line.h"

namespace {

std::vector<PeerRule> allowed_peers;

// The address of a socket endpoint as a rule would hold it: an IPv4 address
// mapped into IPv6 counts as IPv4. False for a family that is neither.
bool endpoint_address(const sockaddr_storage& endpoint, bool& six, uint8_t (&address)[16])
{
    memset(address, 0, sizeof address);
    if (endpoint.ss_family == AF_INET) {
        const auto& four = reinterpret_cast<const sockaddr_in&>(endpoint);
        memcpy(address, &four.sin_addr, 4);
        six = false;
        return true;
    }
    if (endpoint.ss_family != AF_INET6)
        return false;
    const auto& addr6 = reinterpret_cast<const sockaddr_in6&>(endpoint).sin6_addr;
    six = !IN6_IS_ADDR_V4MAPPED(&addr6);
    if (six)
        memcpy(address, &addr6, 16);
    else
        memcpy(address, reinterpret_cast<const uint8_t*>(&addr6) + 12, 4);
    return true;
}

// True when the first bits of two addresses agree.
bool same_prefix(const uint8_t* a, const uint8_t* b, int bits)
{
    int whole = bits / 8;
    if (memcmp(a, b, size_t(whole)) != 0)
        return false;
    int rest = bits % 8;
    if (rest == 0)
        return true;
    auto mask = uint8_t(0xFF << (8 - rest));
    return (a[whole] & mask) == (b[whole] & mask);
}

// Clears the bits of an address past its prefix.
void clear_host_bits(uint8_t* address, int length_bytes, int prefix)
{
    for (int bit = prefix; bit < length_bytes * 8; bit++)
        address[bit / 8] = uint8_t(address[bit / 8] & ~(0x80 >> (bit % 8)));
}

} // namespace

bool parse_peer_rule(const char* text, PeerRule& rule)
{
    std::string address = text;
    std::string prefix;
    size_t slash = address.find('/');
    if (slash != std::string::npos) {
        prefix = address.substr(slash + 1);
        address.erase(slash);
        if (prefix.empty() || prefix.size() > 3 || prefix.find_first_not_of("0123456789") != std::string::npos)
            return false;
    }
    if (address.size() > 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    PeerRule read;
    int longest = 32;
    in6_addr six{};
    if (inet_pton(AF_INET, address.c_str(), read.address) != 1) {
        if (inet_pton(AF_INET6, address.c_str(), &six) != 1)
            return false;
        read.six = true;
        longest = 128;
        memcpy(read.address, &six, 16);
    }
    read.prefix = prefix.empty() ? longest : int(strtol(prefix.c_str(), nullptr, 10));
    if (read.prefix > longest)
        return false;
    // ::ffff:a.b.c.d is how an IPv4 peer of an IPv6 socket shows: held as IPv4.
    if (read.six && read.prefix >= 96 && IN6_IS_ADDR_V4MAPPED(&six)) {
        memmove(read.address, read.address + 12, 4);
        memset(read.address + 4, 0, 12);
        read.six = false;
        read.prefix -= 96;
    }
    clear_host_bits(read.address, read.six ? 16 : 4, read.prefix);
    rule = read;
    return true;
}

void set_allowed_peers(const std::vector<PeerRule>& rules)
{
    allowed_peers = rules;
}

bool peer_matches(const PeerRule& rule, const sockaddr_storage& peer)
{
    bool six = false;
    uint8_t address[16];
    return endpoint_address(peer, six, address) && six == rule.six && same_prefix(address, rule.address, rule.prefix);
}

bool peer_allowed(const sockaddr_storage& peer)
{
    if (allowed_peers.empty())
        return true;
    for (const PeerRule& rule : allowed_peers) {
        if (peer_matches(rule, peer))
            return true;
    }
    return false;
}

bool any_peer_may_connect()
{
    return allowed_peers.empty();
}

bool is_loopback_address(const sockaddr_storage& endpoint)
{
    bool six = false;
    uint8_t address[16];
    if (!endpoint_address(endpoint, six, address))
        return false;
    static const uint8_t six_loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return six ? memcmp(address, six_loopback, 16) == 0 : address[0] == 127;
}
