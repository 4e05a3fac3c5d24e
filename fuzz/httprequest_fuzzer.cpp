// Fuzzes the preview server's request reader, which reads what any program of this user may send.
//
// A request is either read whole (up to the blank line that ends its header) or refused, with a status the server sends
// (400 or 431), and the reader holds no more than its limit (and the few bytes that may yet begin a Cookie line) at any
// time; while it reads, it takes every byte offered, and once done it takes nothing more. A whole request is one whose
// header's lines all end in CR LF, and its method, target and version are as the request line says.
//
// The same bytes, split anywhere, read the same: the input is read whole, cut at the places its first two
// bytes choose, and (a short input) a byte at a time and cut in two at every byte.
#include "core/httprequest.h"
#include "fuzz/check.h"
#include "testsupport/requestpieces.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quorvel::RequestReader;
using quorvel::fuzz::check;

using quorvel::testing::Read;

Read readIn(std::string_view bytes, const std::vector<std::size_t>& cuts)
{
    const Read read = quorvel::testing::readInPieces(
        bytes, cuts, [](const RequestReader& reader, std::size_t took, std::size_t offered) {
            check(took <= offered, "the reader takes no more than it is given");
            check(reader.held() <= RequestReader::kMostHeld, "the reader holds no more than its limit");
            if (reader.state() != RequestReader::State::Reading)
                check((reader.refusal() == 431) == (reader.held() > quorvel::kMaxRequestHeaderBytes),
                      "a header is refused as too large exactly when it is");
            check(reader.state() != RequestReader::State::Reading || took == offered,
                  "while reading, every byte offered is taken");
        });
    check(read.takenAfterEnd == 0, "a whole or refused request takes nothing more");
    return read;
}

void checkWhole(const Read& read, std::string_view bytes)
{
    switch (read.state) {
    case RequestReader::State::Reading:
        check(read.taken == bytes.size(), "a request still being read has taken everything");
        break;
    case RequestReader::State::Refused:
        check(read.refusal == 400 || read.refusal == 431, "a refusal carries 400 or 431");
        break;
    case RequestReader::State::Whole: {
        // The line before the blank one may be a Cookie line, passed over to its LF whatever came before.
        check(bytes.substr(0, read.taken).ends_with("\n\r\n"), "a whole header ends in a blank line");
        check(!read.request.method.empty() && !read.header.empty(), "a whole request has a request line");
        const std::string line =
            read.request.method + " " + read.request.target + " HTTP/1." + (read.request.http11 ? "1" : "0") + "\r\n";
        check(read.header.starts_with(line), "the request line reads back");
        for (std::size_t at = 0; at < read.header.size();) {
            const std::size_t end = read.header.find('\n', at);
            check(end != std::string::npos && end > at && read.header[end - 1] == '\r', "every line ends in CR LF");
            at = end + 1;
        }
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    const Read whole = readIn(bytes, {});
    checkWhole(whole, bytes);

    // Two cuts the fuzzer chooses.
    std::vector<std::size_t> cuts;
    if (!bytes.empty()) {
        const std::size_t a = data[0] % (bytes.size() + 1);
        const std::size_t b = data[1] * 131 % (bytes.size() + 1);
        cuts = {std::min(a, b), std::max(a, b)};
    }
    check(readIn(bytes, cuts) == whole, "the same bytes cut in three read the same");
    if (bytes.size() <= 256) {
        std::vector<std::size_t> everyByte;
        for (std::size_t i = 1; i < bytes.size(); ++i)
            everyByte.push_back(i);
        check(readIn(bytes, everyByte) == whole, "the same bytes a byte at a time read the same");
        for (std::size_t cut = 1; cut < bytes.size(); ++cut)
            check(readIn(bytes, {cut}) == whole, "the same bytes cut in two read the same");
    }
    return 0;
}
