// Standard error on POSIX: write(2) straight to descriptor 2, no buffer. A line
// feed is already the platform's line end.
#include "platform/console.hpp"

#include "platform/posix/descriptors.hpp"

namespace {

void write_posix_error(const char* text, std::size_t length)
{
    SystemError ignored = 0;
    write_all_to_descriptor(STDERR_FILENO, text, length, ignored);
}

const Console posix_console = {write_posix_error};

}  // namespace

const Console& system_console()
{
    return posix_console;
}
