// POP file names as the tests and the fuzz targets read them: the shape of a
// name, and the order the clock made names in.
#ifndef FOLDER2POP_TESTS_POP_NAMES_HPP
#define FOLDER2POP_TESTS_POP_NAMES_HPP

#include <algorithm>
#include <cstdint>
#include <string>

#include "naming/pop_file_name.hpp"

// Eight letters or digits and ".POP", as the clock makes them.
inline bool is_pop_file_name(const std::string& name)
{
    return name.size() == POP_FILE_NAME_LENGTH && name.ends_with(POP_NAME_EXTENSION) &&
           std::all_of(name.begin(), name.begin() + POP_NAME_STEM_LENGTH,
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// Orders POP file names as the clock made them: the name read as a base-36
// number ('A'-'Z' are 0-25, '0'-'9' are 26-35), year first. Within a run this
// is creation order unless the run crosses the end of a month.
inline std::uint64_t pop_name_order(const std::string& name)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < POP_NAME_STEM_LENGTH && i < name.size(); ++i) {
        const char c = name[i];
        value = value * 36 + static_cast<std::uint64_t>(c >= 'A' ? c - 'A' : c - '0' + 26);
    }
    return value;
}

#endif
