// POP file names: eight base-36 characters that encode the local date and time
// to a tenth of a second, then ".POP".
#ifndef FOLDER2POP_NAMING_POP_FILE_NAME_HPP
#define FOLDER2POP_NAMING_POP_FILE_NAME_HPP

#include <cstddef>
#include <cstdint>

#include "platform/clock.hpp"

// The characters that come from the clock, and the ".POP" after them; a file
// being written that must have a name has ".TMP" in its place.
constexpr std::size_t POP_NAME_STEM_LENGTH = 8;
constexpr char POP_NAME_EXTENSION[] = ".POP";
constexpr char TEMPORARY_NAME_EXTENSION[] = ".TMP";
static_assert(sizeof TEMPORARY_NAME_EXTENSION == sizeof POP_NAME_EXTENSION);
constexpr std::size_t POP_FILE_NAME_LENGTH = POP_NAME_STEM_LENGTH + sizeof POP_NAME_EXTENSION - 1;

// A POP file's name: the stem, ".POP" and a NUL.
struct PopFileName {
    char text[POP_FILE_NAME_LENGTH + 1];
};

// The stem of the last name handed out in this run; empty when a run starts.
struct PreviousName {
    char stem[POP_NAME_STEM_LENGTH + 1];
};

// "A" to "Z" for 0 to 25, "0" to "9" for 26 to 35, "!" above.
char base36_digit(std::uint32_t value);

// Writes the eight characters of the reading's name (no NUL).
void encode_pop_name_stem(const ClockReading& reading, char* stem);

// Makes the next name: one whose stem differs from the one handed out before
// it. While the clock still gives that stem, sleeps until its next tenth of a
// second and reads it again. Returns the name's text.
const char* make_pop_file_name(PopFileName& name, PreviousName& previous, const Clock& clock);

// The name's stem with ".TMP" in place of ".POP".
void make_temporary_name(const PopFileName& name, PopFileName& temporary);

// Whether the name is one the conversion gives a file: eight characters that
// base36_digit gives, then ".POP" or ".TMP".
bool is_pop_or_temporary_name(const char* name);

// The same, for ".POP" alone: the name of a POP file.
bool is_pop_name(const char* name);

#endif
