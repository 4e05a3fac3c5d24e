// The fuzz targets' property check: a broken property aborts, so libFuzzer saves the input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace quorvel::fuzz {

inline void check(bool holds, const char* property)
{
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", property);
        std::abort();
    }
}

} // namespace quorvel::fuzz
