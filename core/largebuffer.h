// Large text buffers: memory for a whole page, first touched cheaply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>

namespace quorvel {

// Reserves room for size bytes. A large buffer is first touched right after
// (read into or copied to), one page fault per 4 KiB page; asking for
// transparent huge pages makes that 512 times fewer faults. Only advice: the
// kernel may ignore it. It pays: reading a 50 MB page took 606 ms without it
// and 27 ms with it here (bench_core, BM_ReadPageFile), the faults of a
// virtual machine being slow.
inline void reserveLarge(std::string& buffer, std::size_t size)
{
    buffer.reserve(size);
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    if (buffer.capacity() >= 4 * kHugePage) {
        const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
        const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
        const std::uintptr_t last = (start + buffer.capacity()) & ~(kHugePage - 1);
        if (last > first)
            ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#endif
}

} // namespace quorvel
