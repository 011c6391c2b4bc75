// Writes megabyte inputs for the fuzzer to run once each: a paste of random
// bytes, a paste mixing key events, cut-off sequences and spaces, and one
// parameter string far beyond the decoder's capacity.

#include <cstdio>
#include <random>
#include <string>
#include <sys/stat.h>

namespace {

// One mebibyte, 1 << 20 = 1,048,576 bytes; the generators stop once they reach it, so a paste
// built from pieces may run a few bytes over.
constexpr std::size_t input_size = 1 << 20;
constexpr char esc = '\x1b';

// Draws bytes uniformly from 0 to 255 and drops every ESC, so no sequence ever opens; one byte at
// most is added per draw, giving exactly input_size bytes.
std::string paste_without_escapes(std::mt19937& random) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::string out;
    while (out.size() < input_size) {
        const int b = byte(random);
        if (b != esc) out.push_back(static_cast<char>(b));
    }
    return out;
}

std::string paste_with_sequences(std::mt19937& random) {
    const char* const pieces[] = {" ",
                                  "a",
                                  "\r\n",
                                  "\x1b[32u",
                                  "\x1b[32;1:3u",
                                  "\x1b[32;1:2u",
                                  "\x1b[99;5u",
                                  "\x1b[99;5:3u",
                                  "\x1b[32;1",
                                  "\x1b[",
                                  "\x1b",
                                  "\x1bO",
                                  "\x1bOP",
                                  "\x1b[?1u",
                                  "\x1b[?62;22c",
                                  "\x1b[12;80R",
                                  "\x1b[I",
                                  "\x1b[O",
                                  "\x1b[ ",
                                  "\xe6\xbc\xa2",
                                  "1234567890",
                                  ";:",
                                  "\x1b[>32u",
                                  "\x1b[032u"};
    // Every piece is equally likely; the upper bound is the last index of the array.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::string out;
    while (out.size() < input_size) out += pieces[pick(random)];
    return out;
}

// The first sequence's parameters are input_size digits long, and a short complete sequence
// follows the overflow.
std::string long_parameters() { return "\x1b[" + std::string(input_size, '3') + "2u\x1b[32u"; }

// False if the open, the full write or the close fails; the file is closed even after a short
// write.
bool write(const std::string& directory, const char* name, const std::string& bytes) {
    const std::string path = directory + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    // The result is ignored, so an existing directory does not stop the run; other failures
    // surface when fopen fails.
    mkdir(directory.c_str(), 0777);
    // A fixed seed makes each run write the same files; both random pastes draw from this one
    // engine, so their order fixes their bytes.
    std::mt19937 random(2024);
    // The && chain stops at the first failed write, and perror then reports errno against the
    // directory.
    const bool written = write(directory, "paste_without_escapes", paste_without_escapes(random)) &&
                         write(directory, "paste_with_sequences", paste_with_sequences(random)) &&
                         write(directory, "long_parameters", long_parameters());
    if (!written) std::perror(directory.c_str());
    return written ? 0 : 1;
}
