// The preview server's peer check, per connection: the owner of a loopback connection's far end from the
// kernel's socket diagnostics, from /proc/net/tcp (the fallback), and a whole connection (connect, accept,
// close) with and without the check, for scale.
#include "PeerCheck.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <utility>

namespace {

// A listening socket on 127.0.0.1, a port the system picks.
class Listener {
public:
    Listener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        address_.sin_family = AF_INET;
        address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address_;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address_), sizeof address_) != 0 ||
            ::listen(fd_, 128) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &size) != 0)
            std::abort();
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    ~Listener() { ::close(fd_); }

    // A connection: the client's end and the accepted one.
    std::pair<int, int> connect() const
    {
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (client < 0 || ::connect(client, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) != 0)
            std::abort();
        const int accepted = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0)
            std::abort();
        // Closed with a reset, so that thousands of runs leave no ports waiting out TIME_WAIT.
        const linger reset{1, 0};
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        return {client, accepted};
    }

private:
    int fd_ = -1;
    sockaddr_in address_{};
};

template <std::optional<uid_t> (*Source)(const PeerCheck::Ends&)>
void ownerLookup(benchmark::State& state)
{
    const Listener listener;
    const auto [client, accepted] = listener.connect();
    const auto ends = PeerCheck::peerEnds(accepted);
    if (!ends || Source(*ends) != ::geteuid())
        state.SkipWithError("the source does not name this user");
    for (auto _ : state)
        benchmark::DoNotOptimize(Source(*ends));
    ::close(client);
    ::close(accepted);
}

void BM_PeerCheckSocketDiagnostics(benchmark::State& state)
{
    ownerLookup<&PeerCheck::ownerBySocketDiagnostics>(state);
}
BENCHMARK(BM_PeerCheckSocketDiagnostics)->Unit(benchmark::kMicrosecond);

void BM_PeerCheckProcTables(benchmark::State& state) { ownerLookup<&PeerCheck::ownerFromProcTables>(state); }
BENCHMARK(BM_PeerCheckProcTables)->Unit(benchmark::kMicrosecond);

// A loopback connection made, accepted and closed: the check's arg 1 adds what the server now does at accept.
void BM_Connection(benchmark::State& state)
{
    const Listener listener;
    const PeerCheck check;
    for (auto _ : state) {
        const auto [client, accepted] = listener.connect();
        if (state.range(0) && !check.isOwnUser(accepted))
            state.SkipWithError("the peer check refused this user");
        ::close(client);
        ::close(accepted);
    }
}
BENCHMARK(BM_Connection)->ArgName("checked")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
