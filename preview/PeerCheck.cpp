// PeerCheck: the peer's owner from the kernel's socket diagnostics over netlink, or from /proc/net/tcp.
#include "PeerCheck.h"

#include "core/descriptor.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace {

std::size_t addressBytes(int family) { return family == AF_INET6 ? 16 : 4; }

// The address and port of a sockaddr, in network byte order; false for another family.
bool copyEnd(const sockaddr_storage& address, int family, std::array<std::uint8_t, 16>& bytes, std::uint16_t& port)
{
    if (address.ss_family != family)
        return false;
    if (family == AF_INET) {
        sockaddr_in in{};
        std::memcpy(&in, &address, sizeof in);
        std::memcpy(bytes.data(), &in.sin_addr, 4);
        port = in.sin_port;
    } else {
        sockaddr_in6 in6{};
        std::memcpy(&in6, &address, sizeof in6);
        std::memcpy(bytes.data(), &in6.sin6_addr, 16);
        port = in6.sin6_port;
    }
    return true;
}

// "0100007F:9C40" as /proc/net/tcp writes an address (each 32-bit word as the number it is in memory)
// and a port (as a number), compared with an address and a port in network byte order.
bool sameEnd(std::string_view field, int family, const std::array<std::uint8_t, 16>& bytes, std::uint16_t port)
{
    const std::size_t words = addressBytes(family) / 4;
    if (field.size() != words * 8 + 5 || field[words * 8] != ':')
        return false;
    for (std::size_t w = 0; w < words; ++w) {
        const std::string word(field.substr(w * 8, 8));
        char* end = nullptr;
        const auto written = static_cast<std::uint32_t>(std::strtoul(word.c_str(), &end, 16));
        if (end != word.c_str() + 8)
            return false;
        std::uint32_t inMemory = 0;
        std::memcpy(&inMemory, bytes.data() + w * 4, 4);
        if (written != inMemory)
            return false;
    }
    const std::string portText(field.substr(words * 8 + 1));
    char* end = nullptr;
    const unsigned long writtenPort = std::strtoul(portText.c_str(), &end, 16);
    return end == portText.c_str() + 4 && writtenPort == ntohs(port);
}

// The fields of a line, split at spaces.
template <std::size_t N>
std::size_t splitFields(std::string_view line, std::array<std::string_view, N>& fields)
{
    std::size_t count = 0;
    std::size_t at = 0;
    while (count < N) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string_view::npos)
            break;
        const std::size_t end = std::min(line.find(' ', at), line.size());
        fields[count++] = line.substr(at, end - at);
        at = end;
    }
    return count;
}

// The owner of the socket with these ends in the text of /proc/net/tcp (AF_INET) or tcp6.
std::optional<uid_t> ownerInTable(std::string_view table, const PeerCheck::Ends& ends)
{
    // "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ..."
    while (!table.empty()) {
        const std::size_t newline = table.find('\n');
        const std::string_view line = table.substr(0, newline);
        table = newline == std::string_view::npos ? std::string_view() : table.substr(newline + 1);
        std::array<std::string_view, 10> fields;
        if (splitFields(line, fields) < fields.size() || !sameEnd(fields[1], ends.family, ends.local, ends.localPort) ||
            !sameEnd(fields[2], ends.family, ends.remote, ends.remotePort))
            continue;
        // Only a socket a process holds (an inode); one in TIME_WAIT (state 06) has no owner to trust.
        if (fields[9] == "0" || fields[3] == "06")
            return std::nullopt;
        const std::string uid(fields[7]);
        char* end = nullptr;
        const unsigned long value = std::strtoul(uid.c_str(), &end, 10);
        if (uid.empty() || end != uid.c_str() + uid.size())
            return std::nullopt;
        return static_cast<uid_t>(value);
    }
    return std::nullopt;
}

} // namespace

std::optional<PeerCheck::Ends> PeerCheck::peerEnds(int socketDescriptor)
{
    sockaddr_storage ours{};
    sockaddr_storage theirs{};
    socklen_t oursSize = sizeof ours;
    socklen_t theirsSize = sizeof theirs;
    if (::getsockname(socketDescriptor, reinterpret_cast<sockaddr*>(&ours), &oursSize) != 0 ||
        ::getpeername(socketDescriptor, reinterpret_cast<sockaddr*>(&theirs), &theirsSize) != 0)
        return std::nullopt;
    Ends ends;
    ends.family = ours.ss_family;
    if ((ends.family != AF_INET && ends.family != AF_INET6) ||
        !copyEnd(theirs, ends.family, ends.local, ends.localPort) ||
        !copyEnd(ours, ends.family, ends.remote, ends.remotePort))
        return std::nullopt;
    return ends;
}

std::optional<uid_t> PeerCheck::owner(const Ends& ends) const
{
    if (sources_ & SocketDiagnostics) {
        if (const auto uid = ownerBySocketDiagnostics(ends))
            return uid;
    }
    if (sources_ & ProcTables)
        return ownerFromProcTables(ends);
    return std::nullopt;
}

bool PeerCheck::isOwnUser(int socketDescriptor) const
{
    const auto ends = peerEnds(socketDescriptor);
    const auto uid = ends ? owner(*ends) : std::nullopt;
    return uid && *uid == ::geteuid();
}

std::optional<uid_t> PeerCheck::ownerBySocketDiagnostics(const Ends& ends)
{
    const quorvel::Descriptor netlink(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (netlink.get() < 0)
        return std::nullopt;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST; // one socket, looked up by its ends: no dump
    message.header.nlmsg_seq = 1;
    message.request.sdiag_family = static_cast<std::uint8_t>(ends.family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0U;
    inet_diag_sockid& id = message.request.id;
    id.idiag_sport = ends.localPort;
    id.idiag_dport = ends.remotePort;
    std::memcpy(id.idiag_src, ends.local.data(), addressBytes(ends.family));
    std::memcpy(id.idiag_dst, ends.remote.data(), addressBytes(ends.family));
    id.idiag_cookie[0] = id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(netlink.get(), &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel) != static_cast<ssize_t>(sizeof message))
        return std::nullopt;
    // The kernel answers within the send; the wait is only a bound.
    pollfd ready{netlink.get(), POLLIN, 0};
    if (::poll(&ready, 1, 100) != 1)
        return std::nullopt;
    alignas(nlmsghdr) char buffer[8192];
    const ssize_t got = ::recv(netlink.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (got <= 0)
        return std::nullopt;
    int left = static_cast<int>(got);
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, left);
         header = NLMSG_NEXT(header, left)) {
        if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_seq != 1 ||
            header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            return std::nullopt; // NLMSG_ERROR: no such connection
        inet_diag_msg answer{};
        std::memcpy(&answer, NLMSG_DATA(header), sizeof answer);
        // The very connection, held by a process: a socket in TIME_WAIT or a listener found in its
        // place has no owner to trust.
        const std::size_t size = addressBytes(ends.family);
        if (answer.idiag_family != ends.family || answer.id.idiag_sport != ends.localPort ||
            answer.id.idiag_dport != ends.remotePort ||
            std::memcmp(answer.id.idiag_src, ends.local.data(), size) != 0 ||
            std::memcmp(answer.id.idiag_dst, ends.remote.data(), size) != 0 || answer.idiag_inode == 0 ||
            answer.idiag_state == TCP_TIME_WAIT)
            return std::nullopt;
        return answer.idiag_uid;
    }
    return std::nullopt;
}

std::optional<uid_t> PeerCheck::ownerFromProcTables(const Ends& ends)
{
    const char* name = ends.family == AF_INET6 ? "/proc/net/tcp6" : "/proc/net/tcp";
    const quorvel::Descriptor file(::open(name, O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return std::nullopt;
    std::string table;
    char buffer[16384];
    ssize_t got = 0;
    while ((got = ::read(file.get(), buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0)
            table.append(buffer, static_cast<std::size_t>(got));
    }
    if (got < 0)
        return std::nullopt;
    return ownerInTable(table, ends);
}
