// folder2pop-tree's entry on Windows (linked with -municode), as folder2pop's:
// the arguments come in UTF-16, split by the C runtime, and the run takes
// them as UTF-8 byte strings.
#include "platform/windows/utf16.hpp"
#include "tree/tree_run.hpp"

int wmain(int argc, wchar_t** argv)
{
    // Arguments that cannot be taken whole are not taken at all: the run
    // then shows its usage text.
    const char* const* arguments = utf8_arguments(argc, argv);
    return run_tree(argc, arguments);
}
