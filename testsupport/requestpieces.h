// Requests read the way a socket hands them over, in pieces: what the reader made of them, for comparing
// reads of the same bytes split differently. The core's tests and the fuzz target read requests this way.
#pragma once

#include "core/httprequest.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::testing {

struct Read {
    RequestReader::State state = RequestReader::State::Reading;
    int refusal = 0;
    std::size_t taken = 0;
    HttpRequest request;
    std::string header;
    std::size_t takenAfterEnd = 0; // of the same bytes offered again once whole or refused
    bool operator==(const Read&) const = default;
};

// Feeds bytes in pieces ending at cuts (ascending), until the request is whole or refused; after each piece,
// afterPiece(reader, taken, offered) checks what the caller holds true of every piece.
template <typename AfterPiece>
Read readInPieces(std::string_view bytes, const std::vector<std::size_t>& cuts, AfterPiece afterPiece)
{
    RequestReader reader;
    Read read;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= cuts.size() && reader.state() == RequestReader::State::Reading; ++i) {
        const std::size_t to = i < cuts.size() ? cuts[i] : bytes.size();
        const std::size_t taken = reader.feed(bytes.substr(from, to - from));
        afterPiece(reader, taken, to - from);
        read.taken += taken;
        from = to;
    }
    if (reader.state() != RequestReader::State::Reading)
        read.takenAfterEnd = reader.feed(bytes);
    read.state = reader.state();
    read.refusal = reader.refusal();
    read.request = reader.request();
    read.header = reader.header();
    return read;
}

} // namespace quorvel::testing
