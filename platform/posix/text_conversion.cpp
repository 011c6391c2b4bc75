#include "platform/text/text_conversion.h"

#include <iconv.h>

#include <cctype>
#include <cstring>

#include "platform/posix/backend.h"

namespace {

// What iconv converts to: code page 932 for the Shift-JIS family, else the
// locale's codeset as nl_langinfo names it.
constexpr std::size_t longest_codeset_name = 64;
char target[longest_codeset_name] = "CP932";

// EUC-JP as glibc and iconv spell it. Plain EUC-JP has no "－" (U+FF0D, the
// lamp's dark text): it reads the same bytes as U+2212. Its Microsoft
// superset has both, as code page 932 is to Shift-JIS, and writes the same
// bytes for them.
bool names_euc_jp(const char* codeset) {
    char folded[longest_codeset_name] = "";
    std::size_t n = 0;
    for (; *codeset != '\0' && n + 1 < sizeof folded; ++codeset)
        if (*codeset != '-' && *codeset != '_') folded[n++] = static_cast<char>(std::toupper(static_cast<unsigned char>(*codeset)));
    folded[n] = '\0';
    return std::strcmp(folded, "EUCJP") == 0 || std::strcmp(folded, "UJIS") == 0;
}

}  // namespace

void posix_convert_to(output_encoding encoding, const char* codeset) {
    const char* chosen = encoding == output_encoding::cp932 ? "CP932" : names_euc_jp(codeset) ? "EUC-JP-MS" : codeset;
    std::strncpy(target, chosen, sizeof target - 1);
    target[sizeof target - 1] = '\0';
}

int convert_from_utf8(const char* utf8, std::size_t length, char* out, std::size_t capacity) {
    if (capacity == 0) return -1;
    iconv_t cd = iconv_open(target, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return -1;
    char* in = const_cast<char*>(utf8);
    std::size_t in_left = length;
    char* next = out;
    std::size_t out_left = capacity - 1;
    const std::size_t done = iconv(cd, &in, &in_left, &next, &out_left);
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1) || in_left != 0) return -1;
    *next = '\0';
    return static_cast<int>(next - out);
}
