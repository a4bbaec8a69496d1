// folder2pop's entry on Windows (linked with -municode): the system hands the
// arguments over in UTF-16, split by the C runtime (blanks and tabs separate,
// double quotes group and are removed; command_line.cpp keeps "*" and "?" as
// typed), and the run takes them as UTF-8 byte strings, converted here once.
#include <cwchar>

#include "app/conversion_run.hpp"
#include "platform/windows/utf16.hpp"

namespace {

// The most UTF-16 units a command line holds on Windows, its NUL included.
constexpr std::size_t COMMAND_LINE_CAPACITY = 32768;
// Each unit of an argument takes at most three bytes of UTF-8; each argument
// takes a blank or a quote of the command line at least, which pays its NUL.
constexpr std::size_t ARGUMENT_BYTES = 4 * COMMAND_LINE_CAPACITY;
constexpr std::size_t MAX_ARGUMENTS = COMMAND_LINE_CAPACITY / 2 + 1;

char argument_bytes[ARGUMENT_BYTES];
const char* arguments[MAX_ARGUMENTS + 1];

// False when the arguments do not fit, which no command line Windows can
// start a program with does.
bool convert_arguments(int count, wchar_t** wide)
{
    if (count < 0 || static_cast<std::size_t>(count) > MAX_ARGUMENTS) {
        return false;
    }
    std::size_t used = 0;
    for (int i = 0; i < count; ++i) {
        std::size_t bytes = 0;
        if (!utf16_to_utf8(wide[i], std::wcslen(wide[i]) + 1, argument_bytes + used,
                           ARGUMENT_BYTES - used, bytes)) {
            return false;
        }
        arguments[i] = argument_bytes + used;
        used += bytes;
    }
    arguments[count] = nullptr;
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    // Arguments that cannot be taken whole are not taken at all: the run
    // then shows its usage text.
    if (!convert_arguments(argc, argv)) {
        argc = 0;
        arguments[0] = nullptr;
    }
    return run_conversion(argc, arguments);
}
