// The POP files a run left in a directory, as the end-to-end tests read them.
#ifndef FOLDER2POP_TESTS_POP_DIRECTORY_HPP
#define FOLDER2POP_TESTS_POP_DIRECTORY_HPP

#include <string>
#include <vector>

#include "tests/support/pop_names.hpp"

// The POP files of a directory in the order they were made, each checked for
// the shape of its name.
std::vector<std::string> pop_files_in_order(const std::string& directory);

// The contents of the named POP files in the order they were made.
std::vector<std::string> contents_of_pop_files(const std::string& directory,
                                               std::vector<std::string> names);

// The contents of every file of the directory, each to be a POP file, in the
// order they were made.
std::vector<std::string> contents_in_order(const std::string& directory);

#endif
