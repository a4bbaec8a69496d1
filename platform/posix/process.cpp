// The POSIX process: its standard descriptors and signals before a run, its
// own path, and the C library's words for a failure.
#include "platform/process.hpp"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/descriptors.hpp"

namespace {

constexpr std::size_t PROGRAM_PATH_CAPACITY = 4096;
char program_path_buffer[PROGRAM_PATH_CAPACITY];

// A descriptor of 0, 1 or 2 that is closed would go to the next file opened,
// the folder or a POP file, and the progress dots into it. Something takes
// its place, and open gives it the lowest free descriptor: /dev/null, or
// where that cannot be opened (a chroot without it, a policy that denies
// it), the root directory, which every system has and every process may
// open, and which no write can reach. Neither is closed on exec: each stands
// as a standard stream. Gives false, with the reason the root directory
// could not be opened, when no descriptor could be had.
bool fill_closed_standard_descriptors(SystemError& error)
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) == -1 &&
            open("/", O_RDONLY | O_DIRECTORY) == -1) {
            return failed_with_errno(error);
        }
    }
    return true;
}

// The kernel's /proc/self/exe, where there is one.
bool read_proc_self_exe(char* buffer, std::size_t capacity)
{
    const ssize_t length = readlink("/proc/self/exe", buffer, capacity - 1);
    // A link that fills the buffer may have been cut short: not trusted.
    if (length <= 0 || static_cast<std::size_t>(length) >= capacity - 1) {
        return false;
    }
    buffer[length] = '\0';
    return true;
}

}  // namespace

bool prepare_process(SystemError& error)
{
    if (!fill_closed_standard_descriptors(error)) {
        return false;
    }
    // Ignored, not handled: a write to a closed pipe then fails with EPIPE,
    // and a write past the file-size limit with EFBIG.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    return true;
}

const char* program_path(const char* argv0)
{
    if (read_proc_self_exe(program_path_buffer, PROGRAM_PATH_CAPACITY)) {
        return program_path_buffer;
    }
    return argv0 != nullptr ? argv0 : "";
}

// The program never sets a locale, so the C library speaks English.
const char* describe_system_error(SystemError error)
{
    return std::strerror(static_cast<int>(error));
}
