// folder2pop-tree: converts every mail folder of a mail directory, at any
// depth, into a POP directory of its own.
#include "tree/tree_run.hpp"

int main(int argc, char** argv)
{
    return run_tree(argc, argv);
}
