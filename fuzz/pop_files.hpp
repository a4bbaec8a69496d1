// What the conversion must make of a folder, by the line rule alone, for the
// fuzz targets' checks.
#ifndef FOLDER2POP_FUZZ_POP_FILES_HPP
#define FOLDER2POP_FUZZ_POP_FILES_HPP

#include <string>
#include <string_view>
#include <vector>

// Stops the fuzzer with a message, so that the input is kept as a finding.
void check(bool holds, const char* property);

// Whether the folder's first line end, its first CR or LF before any 0x1A,
// is a run of CRs that no LF follows: the line ends of a classic Mac.
bool has_classic_mac_line_ends(std::string_view folder);

// The folder text as the program must see it: the bytes before the first
// 0x1A, every CR removed; in a classic Mac folder, every CR that no LF follows
// made an LF instead.
std::string folder_text(std::string_view folder);

// The POP files of the folder text, from the line rule alone: lines end after
// a line feed or after 32,766 bytes without one; only the first piece of a
// line can be a separator line or a quoted From line; every piece of a
// separator line goes nowhere, as do the lines before the first. Their bytes
// are kept one after another in storage, which must outlive them.
std::vector<std::string_view> expected_pop_files(const std::string& text, std::string& storage);

#endif
