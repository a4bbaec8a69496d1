// What the POSIX files and console share: descriptors, the system's reason
// for a failure, and the one write loop.
#ifndef FOLDER2POP_PLATFORM_POSIX_DESCRIPTORS_HPP
#define FOLDER2POP_PLATFORM_POSIX_DESCRIPTORS_HPP

#include <cerrno>
#include <cstddef>
#include <unistd.h>

#include "platform/files.hpp"

inline int descriptor(FileHandle file)
{
    return static_cast<int>(file);
}

// errno as the reason for the call that just failed. A call that failed
// without one (a write that took nothing) counts as an I/O error.
inline bool failed_with_errno(SystemError& error)
{
    error = errno > 0 ? static_cast<SystemError>(errno) : static_cast<SystemError>(EIO);
    return false;
}

// Writes every byte, retrying short and interrupted writes; false when the
// system refuses one.
inline bool write_all_to_descriptor(int fd, const char* bytes, std::size_t count,
                                    SystemError& error)
{
    while (count > 0) {
        errno = 0;
        const ssize_t put = write(fd, bytes, count);
        if (put > 0) {
            bytes += put;
            count -= static_cast<std::size_t>(put);
        } else if (put == 0 || errno != EINTR) {
            return failed_with_errno(error);
        }
    }
    return true;
}

// Puts a directory's names on stable storage, as far as the system can: where
// it cannot flush a directory at all, that is no failure.
bool flush_directory_descriptor(int fd, SystemError& error);

#endif
