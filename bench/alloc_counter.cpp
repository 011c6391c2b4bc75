// Counts the heap allocations of the process it is preloaded into. Every call
// that allocates adds one to a 64-bit counter kept in a shared file, so that
// another process can read the count while this one runs:
//
//   SAFE_ALLOC_COUNTER=/tmp/count LD_PRELOAD=.../alloc_counter.so program
//
// The file must exist and hold at least eight bytes. Without it the calls are
// passed on uncounted. The allocations themselves are glibc's own, reached
// through its __libc_ entry points rather than dlsym, which may allocate.

#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* old, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

constexpr const char* counter_variable = "SAFE_ALLOC_COUNTER";

std::uint64_t* counter = nullptr;
bool looked_for_counter = false;

// Maps the counter at the first allocation, which may come before any
// constructor of this library has run. Neither getenv, open nor mmap
// allocates, so this cannot recurse.
void count_one() {
    if (!looked_for_counter) {
        looked_for_counter = true;
        const char* path = getenv(counter_variable);
        const int fd = path != nullptr ? open(path, O_RDWR | O_CLOEXEC) : -1;
        if (fd >= 0) {
            void* shared = mmap(nullptr, sizeof *counter, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            close(fd);
            if (shared != MAP_FAILED) counter = static_cast<std::uint64_t*>(shared);
        }
    }
    if (counter != nullptr) __atomic_add_fetch(counter, 1, __ATOMIC_RELAXED);
}

bool is_power_of_two(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

extern "C" {

void* malloc(size_t size) noexcept {
    count_one();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
    count_one();
    return __libc_calloc(count, size);
}

void* realloc(void* old, size_t size) noexcept {
    count_one();
    return __libc_realloc(old, size);
}

void* memalign(size_t alignment, size_t size) noexcept {
    count_one();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
    count_one();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    count_one();
    if (!is_power_of_two(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *out = block;
    return 0;
}

}  // extern "C"
