#include "explore/out_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr mode_t folder_mode = 0777;
constexpr mode_t file_mode = 0666;

mode_t current_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// A new file of its own in dir, named after name; -1 when dir cannot take one.
int make_temporary(const std::string& dir, const std::string& name, std::string& temporary) {
    const std::string pattern = dir + "/." + name + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkstemp creates with O_EXCL: it never opens what a link points to.
    const int fd = mkstemp(buffer.data());
    temporary = buffer.data();
    return fd;
}

// dir/name written whole, or the reason it could not be.
std::string try_write(const std::string& dir, const std::string& name, const std::string& text,
                      std::string& path) {
    path = dir + "/" + name;
    std::string temporary;
    const int fd = make_temporary(dir, name, temporary);
    if (fd < 0) return std::strerror(errno);
    std::string why;
    std::size_t done = 0;
    while (why.empty() && done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) why = std::strerror(n < 0 ? errno : ENOSPC);
        else done += static_cast<std::size_t>(n);
    }
    if (why.empty() && fchmod(fd, file_mode & ~current_umask()) != 0) why = std::strerror(errno);
    if (close(fd) != 0 && why.empty()) why = std::strerror(errno);
    // rename() replaces a link at the name itself, never the file it points to.
    if (why.empty() && rename(temporary.c_str(), path.c_str()) != 0) why = std::strerror(errno);
    if (!why.empty()) unlink(temporary.c_str());
    return why;
}

}  // namespace

std::string prepare_out_folder(const std::string& dir) {
    const std::string head = "--out " + dir + ": ";
    if (dir.empty()) return "--out takes a folder";
    if (mkdir(dir.c_str(), folder_mode) != 0 && errno != EEXIST) return head + std::strerror(errno);
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) return head + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return head + std::strerror(ENOTDIR);
    // Trying beats access(): it is what a failure will do, and it holds for root too.
    std::string temporary;
    const int fd = make_temporary(dir, "safe-explore", temporary);
    if (fd < 0) return head + std::strerror(errno);
    close(fd);
    unlink(temporary.c_str());
    return "";
}

written write_whole_file(const std::string& dir, const std::string& name, const std::string& text) {
    written w;
    const std::string why = try_write(dir, name, text, w.path);
    if (why.empty()) return w;
    const char* tmp = std::getenv("TMPDIR");
    const std::string fallback = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    if (try_write(fallback, name, text, w.path).empty()) {
        w.note = "could not write into " + dir + " (" + why + "); written to " + w.path + " instead";
        return w;
    }
    w.note = "could not write " + dir + "/" + name + " (" + why + ") nor into " + fallback;
    w.path.clear();
    return w;
}
