// The preview server's cost per request: a page fetched as a browser fetches it, each on a new loopback
// connection (connect, peer check, request with a browser's headers, the whole answer, close), and again
// over one kept-alive connection, with the server on a thread of its own.
#include "PreviewServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The server, listening and serving a 20 KB page, on its own thread until the end of the run.
class ServerThread {
public:
    ServerThread()
    {
        // Made, and ended, on the thread that runs it, timers and sockets with it.
        context_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                server_ = std::make_unique<PreviewServer>();
                if (!server_->listen())
                    std::abort();
                std::string page =
                    "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<title>Bench</title>\r\n</head>\r\n<body>\r\n";
                while (page.size() < 20 * 1024)
                    page += "<p>A line of a page, with some words in it to fill it out.</p>\r\n";
                server_->setPage("/tmp", "bench.html");
                server_->publish(page, quorvel::PageEncoding::Utf8);
                launch_ = server_->launchUrl().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString();
                port_ = server_->port();
            },
            Qt::BlockingQueuedConnection);
    }
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;
    ~ServerThread()
    {
        QMetaObject::invokeMethod(
            &context_, [this] { server_.reset(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    unsigned short port() const { return port_; }
    const std::string& launch() const { return launch_; }

private:
    QThread thread_;
    QObject context_;
    std::unique_ptr<PreviewServer> server_;
    std::string launch_;
    unsigned short port_ = 0;
};

int connectTo(unsigned short port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        std::abort();
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    return fd;
}

// One request and its whole answer (header and Content-Length bytes) on fd; the answer's head.
std::string ask(int fd, const std::string& request)
{
    if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
        std::abort();
    std::string in;
    char buffer[65536];
    for (;;) {
        const std::size_t end = in.find("\r\n\r\n");
        if (end != std::string::npos) {
            const std::size_t length = in.find("Content-Length: ");
            const std::size_t size = length < end ? std::strtoull(in.c_str() + length + 16, nullptr, 10) : 0;
            if (in.size() >= end + 4 + size)
                return in.substr(0, end);
        }
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            std::abort();
        in.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string headerValue(const std::string& head, const std::string& name)
{
    const std::size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + name.size() + 4;
    return head.substr(from, head.find("\r\n", from) - from);
}

// The request a browser sends for the page, after trading the launch address's code as a browser does.
struct PageRequest {
    ServerThread server;
    std::string request;

    PageRequest()
    {
        const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
        const int fd = connectTo(server.port());
        const std::string traded = ask(fd, "GET " + server.launch() + " HTTP/1.1\r\n" + host + "\r\n");
        ::close(fd);
        const std::string cookie = headerValue(traded, "Set-Cookie");
        request = "GET " + headerValue(traded, "Location") + " HTTP/1.1\r\n" + host +
                  "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                  "Chrome/120.0.0.0 Safari/537.36\r\n"
                  "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
                  "Accept-Encoding: gzip, deflate, br\r\nAccept-Language: en-US,en;q=0.9\r\n"
                  "Sec-Fetch-Site: same-origin\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: document\r\n" +
                  (cookie.empty() ? std::string() : "Cookie: " + cookie.substr(0, cookie.find(';')) + "\r\n");
        const int check = connectTo(server.port());
        if (headerValue(ask(check, request + "\r\n"), "Content-Type").empty())
            std::abort();
        ::close(check);
    }
};

void BM_PageFetchNewConnection(benchmark::State& state)
{
    const PageRequest page;
    const std::string request = page.request + "Connection: close\r\n\r\n";
    for (auto _ : state) {
        const int fd = connectTo(page.server.port());
        benchmark::DoNotOptimize(ask(fd, request));
        ::close(fd);
    }
}
BENCHMARK(BM_PageFetchNewConnection)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PageFetchKeptAlive(benchmark::State& state)
{
    const PageRequest page;
    const std::string request = page.request + "\r\n";
    const int fd = connectTo(page.server.port());
    for (auto _ : state)
        benchmark::DoNotOptimize(ask(fd, request));
    ::close(fd);
}
BENCHMARK(BM_PageFetchKeptAlive)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
