// Preloaded into the program by end-to-end tests: once
// FOLDER2POP_FAIL_READ_AFTER bytes have been read from files, every further
// read fails with EIO, as a failing disk would. Two more settings narrow it:
//   FOLDER2POP_FAIL_READS_OF=NAME   only reads of a file whose path ends in
//       "/NAME" count and fail; every other file is read as usual
//   FOLDER2POP_FAIL_READ_AS=end     a read that would fail finds the end of
//       the file instead, as when the file is cut short while it is read
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);

long long read_budget()
{
    const char* setting = std::getenv("FOLDER2POP_FAIL_READ_AFTER");
    return setting != nullptr ? std::atoll(setting) : -1;
}

// Whether reads of the descriptor are the ones to fail.
bool is_file_to_fail(int fd)
{
    const char* name = std::getenv("FOLDER2POP_FAIL_READS_OF");
    if (name == nullptr) {
        return true;
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0) {
        return false;
    }
    path[length] = '\0';
    const std::size_t name_length = std::strlen(name);
    const std::size_t path_length = static_cast<std::size_t>(length);
    return path_length > name_length && path[path_length - name_length - 1] == '/' &&
           std::strcmp(path + path_length - name_length, name) == 0;
}

bool fails_as_end()
{
    const char* setting = std::getenv("FOLDER2POP_FAIL_READ_AS");
    return setting != nullptr && std::strcmp(setting, "end") == 0;
}

}  // namespace

// Defined apart from the name the header declares and given the symbol name
// read: with _FORTIFY_SOURCE, the header of glibc defines read itself, as an
// inline function that checks the buffer's size (under clang a definition that
// another one cannot replace).
extern "C" ssize_t failing_read(int fd, void* buffer, size_t count) __asm__("read");

extern "C" ssize_t failing_read(int fd, void* buffer, size_t count)
{
    static const ReadFunction real_read = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
    static long long budget = read_budget();
    if (budget < 0 || fd <= STDERR_FILENO || !is_file_to_fail(fd)) {
        return real_read(fd, buffer, count);
    }
    if (budget == 0) {
        if (fails_as_end()) {
            return 0;
        }
        errno = EIO;
        return -1;
    }
    if (count > static_cast<size_t>(budget)) {
        count = static_cast<size_t>(budget);
    }
    const ssize_t got = real_read(fd, buffer, count);
    if (got > 0) {
        budget -= got;
    }
    return got;
}
