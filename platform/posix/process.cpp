// The POSIX process before a run: standard descriptors and signals.
#include "platform/process.hpp"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A descriptor of 0, 1 or 2 that is closed would go to the next file opened,
// the folder or a POP file, and the progress dots into it. /dev/null takes
// its place: open gives the lowest free descriptor.
void fill_closed_standard_descriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) == -1) {
            return;
        }
    }
}

}  // namespace

void prepare_process()
{
    fill_closed_standard_descriptors();
    // Ignored, not handled: a write to a closed pipe then fails with EPIPE,
    // and a write past the file-size limit with EFBIG.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}
