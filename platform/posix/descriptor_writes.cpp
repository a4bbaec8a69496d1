// The one write loop of the POSIX platform.
#include "platform/posix/descriptor_writes.hpp"

#include <cerrno>
#include <unistd.h>

// A count of zero writes nothing and gives true.
bool write_all_to_descriptor(int descriptor, const char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t put = write(descriptor, bytes, count);
        if (put > 0) {
            bytes += put;
            count -= static_cast<std::size_t>(put);
        } else if (put == 0 || errno != EINTR) {
            // A write that took nothing, or failed other than by interruption, ends the loop; an
            // interrupted write is retried with the same bytes.
            return false;
        }
    }
    return true;
}
