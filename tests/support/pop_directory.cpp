// The POP files of a directory, in the order their names give.
#include "tests/support/pop_directory.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace {

// Orders by pop_name_order, not bytewise: letters rank below digits there, so "AAAAAAAB.POP" (stem
// value ending in 1) sorts before "AAAAAAA9.POP" (ending in 35), the reverse of the byte order.
void sort_in_order_made(std::vector<std::string>& names)
{
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return pop_name_order(a) < pop_name_order(b);
    });
}

}  // namespace

std::vector<std::string> pop_files_in_order(const std::string& directory)
{
    std::vector<std::string> names = list_directory(directory);
    for (const std::string& name : names) {
        // A misshapen name is reported but does not stop the test; it is still sorted and
        // returned.
        EXPECT_TRUE(is_pop_file_name(name)) << name;
    }
    sort_in_order_made(names);
    return names;
}

std::vector<std::string> contents_of_pop_files(const std::string& directory,
                                               std::vector<std::string> names)
{
    // The names come by value, so the caller's vector keeps its own order.
    sort_in_order_made(names);
    std::vector<std::string> contents;
    for (const std::string& name : names) {
        EXPECT_TRUE(is_pop_file_name(name)) << name;
        contents.push_back(read_file(directory + "/" + name));
    }
    return contents;
}

std::vector<std::string> contents_in_order(const std::string& directory)
{
    // Every entry is read, so a stray file fails the check on its name and still adds its
    // contents.
    return contents_of_pop_files(directory, list_directory(directory));
}
