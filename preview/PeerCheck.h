// PeerCheck: who owns the other end of a loopback TCP connection, asked of the kernel, so that a server
// can answer the user who runs it and no one else on the machine.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>

class PeerCheck {
public:
    // Both ends of an accepted connection, as the peer's own socket sees them: its address and port
    // (local), and ours (remote). Addresses and ports in network byte order.
    struct Ends {
        int family = 0; // AF_INET or AF_INET6
        std::array<std::uint8_t, 16> local{};
        std::uint16_t localPort = 0;
        std::array<std::uint8_t, 16> remote{};
        std::uint16_t remotePort = 0;
    };

    // Where the owner is looked up: the kernel's socket diagnostics first (netlink, for the exact
    // connection), else its tables /proc/net/tcp and /proc/net/tcp6. Tests turn either off.
    enum Source : unsigned { SocketDiagnostics = 1, ProcTables = 2 };
    explicit PeerCheck(unsigned sources = SocketDiagnostics | ProcTables) : sources_(sources) {}

    // The ends of a connected socket's peer, or nothing when it is no TCP connection over IP.
    static std::optional<Ends> peerEnds(int socketDescriptor);

    // The user that owns the peer's socket, or nothing when no source answers.
    std::optional<uid_t> owner(const Ends& ends) const;
    // True when the peer of a connected socket belongs to the user this program runs as; false
    // when it belongs to another, or when no source can say.
    bool isOwnUser(int socketDescriptor) const;

    // Each source alone.
    static std::optional<uid_t> ownerBySocketDiagnostics(const Ends& ends);
    static std::optional<uid_t> ownerFromProcTables(const Ends& ends);

private:
    unsigned sources_;
};
