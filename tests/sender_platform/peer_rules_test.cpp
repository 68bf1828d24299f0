// The peers a listen: line accepts: rules of --allow read from their text,
// and peers' addresses, IPv4, IPv6 and IPv4 mapped into IPv6, held against them.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <string>

#include "sender/platform/net_line.h"
#include "sender/platform/pc_platform.h"

namespace {

// A socket endpoint for an address text, IPv4 or IPv6.
sockaddr_storage endpoint(const char* text)
{
    // Zeroing leaves the port, and for IPv6 the flow and scope fields, at 0, so an endpoint
    // differs from another only in family and address.
    sockaddr_storage storage{};
    auto& four = reinterpret_cast<sockaddr_in&>(storage);
    auto& six = reinterpret_cast<sockaddr_in6&>(storage);
    if (inet_pton(AF_INET, text, &four.sin_addr) == 1) {
        four.sin_family = AF_INET;
    } else {
        EXPECT_EQ(inet_pton(AF_INET6, text, &six.sin6_addr), 1) << text;
        six.sin6_family = AF_INET6;
    }
    return storage;
}

TEST(PeerRules, TextsThatAreNoAddressOrPrefixAreRefused)
{
    PeerRule rule;
    // One flaw per text: nothing, a name, an empty prefix, prefixes beyond the 32 or 128 bits of
    // their family, a sign, trailing characters, a missing octet, a zero-padded prefix, a port.
    for (const char* text : {"", "localhost", "127.0.0.1/", "127.0.0.1/33", "::1/129", "127.0.0.1/-1",
                             "127.0.0.1/8x", "127.1.2", "[127.0.0.1]x", "::1/0008", "127.0.0.1:80"})
        EXPECT_FALSE(parse_peer_rule(text, rule)) << text;
}

TEST(PeerRules, PeersAreHeldAgainstAddressAndPrefix)
{
    struct Case {
        const char* rule;
        const char* peer;
        bool matches;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1", "127.0.0.2", false},
        {"127.0.0.1/32", "127.0.0.2", false},
        {"127.0.0.0/8", "127.200.3.4", true},
        {"127.5.6.7/8", "127.200.3.4", true}, // bits past the prefix do not count
        {"127.0.0.0/31", "127.0.0.1", true},
        {"127.0.0.0/31", "127.0.0.2", false},
        {"127.0.0.1/0", "127.0.0.9", true},
        {"127.0.0.1", "::ffff:127.0.0.1", true}, // an IPv4 peer of an IPv6 socket
        {"::ffff:127.0.0.2", "127.0.0.2", true},
        {"::ffff:127.0.0.0/104", "127.9.9.9", true},
        {"127.0.0.1", "::1", false},
        {"::1", "::1", true},
        {"[::1]", "::1", true},
        {"::1", "127.0.0.1", false},
        {"::1/127", "::", true},
        {"::1/128", "::", false},
        {"::/0", "::1", true},
        {"::/0", "127.0.0.1", false}, // IPv6 rules hold only IPv6 peers
    };
    for (const Case& c : cases) {
        PeerRule rule;
        // Stops at a rule that fails to parse, since comparing peers with it would say nothing.
        ASSERT_TRUE(parse_peer_rule(c.rule, rule)) << c.rule;
        EXPECT_EQ(peer_matches(rule, endpoint(c.peer)), c.matches) << c.rule << " against " << c.peer;
    }
}

TEST(PeerRules, WithoutRulesEveryPeerIsAllowedWithRulesOnlyThoseThatMatchOne)
{
    set_allowed_peers({});
    EXPECT_TRUE(any_peer_may_connect());
    EXPECT_TRUE(peer_allowed(endpoint("127.0.0.2")));
    PeerRule first;
    PeerRule second;
    ASSERT_TRUE(parse_peer_rule("127.0.0.1", first));
    ASSERT_TRUE(parse_peer_rule("::1", second));
    // One rule for each family: a peer has to match just one of them.
    set_allowed_peers({first, second});
    EXPECT_FALSE(any_peer_may_connect());
    EXPECT_TRUE(peer_allowed(endpoint("127.0.0.1")));
    EXPECT_TRUE(peer_allowed(endpoint("::1")));
    EXPECT_FALSE(peer_allowed(endpoint("127.0.0.2")));
    // The rules outlive the test, so they are cleared for whatever runs next in this process.
    set_allowed_peers({});
}

TEST(PeerRules, LoopbackAddressesAreKnown)
{
    for (const char* text : {"127.0.0.1", "127.255.0.3", "::1", "::ffff:127.0.0.1"})
        EXPECT_TRUE(is_loopback_address(endpoint(text))) << text;
    for (const char* text : {"0.0.0.0", "::", "128.0.0.1", "::2", "::ffff:10.0.0.1"})
        EXPECT_FALSE(is_loopback_address(endpoint(text))) << text;
}

} // namespace
