// folder2pop's entry on Windows (linked with -municode): the system hands the
// arguments over in UTF-16, split by the C runtime (blanks and tabs separate,
// double quotes group and are removed, "*" and "?" stay as typed), and the run
// takes them as UTF-8 byte strings.
#include "app/conversion_run.hpp"
#include "platform/windows/utf16.hpp"

int wmain(int argc, wchar_t** argv)
{
    // Arguments that cannot be taken whole are not taken at all: the run
    // then shows its usage text.
    const char* const* arguments = utf8_arguments(argc, argv);
    return run_conversion(argc, arguments);
}
