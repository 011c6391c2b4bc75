// Standard output that is not a terminal or a console (a file, a pipe) gets
// its bytes in blocks of 512, as a C library buffers a file: few writes, and
// a reader that sees only whole blocks while the safe runs.
#pragma once

#include <cstddef>
#include <cstring>

inline constexpr std::size_t output_block_size = 512;

struct output_block {
    char bytes[output_block_size];
    std::size_t held = 0;
};

// Appends bytes to the block, handing every block that fills to write.
inline void output_block_append(output_block& block, const char* bytes, std::size_t length,
                                void (*write)(const char*, std::size_t)) {
    while (length > 0) {
        const std::size_t room = output_block_size - block.held;
        const std::size_t n = length < room ? length : room;
        std::memcpy(block.bytes + block.held, bytes, n);
        block.held += n;
        bytes += n;
        length -= n;
        if (block.held == output_block_size) {
            write(block.bytes, block.held);
            block.held = 0;
        }
    }
}
