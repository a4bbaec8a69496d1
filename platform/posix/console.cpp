// Standard error on POSIX: write(2) straight to descriptor 2, no buffer. A line
// feed is already the platform's line end.
#include "platform/console.hpp"

#include <unistd.h>

#include "platform/posix/descriptor_writes.hpp"

namespace {

void write_posix_error(const char* text, std::size_t length)
{
    write_all_to_descriptor(STDERR_FILENO, text, length);
}

const Console posix_console = {write_posix_error};

}  // namespace

const Console& system_console()
{
    return posix_console;
}
