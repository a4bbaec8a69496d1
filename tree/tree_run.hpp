// folder2pop-tree's run: every mail folder under a mail directory converted
// into a POP directory of its own, at the same relative path under the POP
// directory, each one line on the console as it goes, and totals at the end.
#ifndef FOLDER2POP_TREE_TREE_RUN_HPP
#define FOLDER2POP_TREE_TREE_RUN_HPP

#include "platform/platform.hpp"

// How a run ended: the process exit code.
enum TreeStatus {
    TREE_OK = 0,           // every file converted, done before, or without messages
    TREE_SYNTAX = 1,       // anything but two non-empty arguments
    TREE_REFUSED = 2,      // refused before anything was written
    TREE_SOME_FAILED = 3,  // the walk ended, but some folders or directories failed
    TREE_STOPPED = 4,      // stopped at a failure of the POP directory
};

// Converts the tree argv[1] into the directory argv[2]; the result is the exit
// code. Uses the system's clock, files and console.
TreeStatus run_tree(int argc, const char* const* argv);

// The same on a platform of the caller's choice.
TreeStatus run_tree(int argc, const char* const* argv, const Platform& platform);

#endif
