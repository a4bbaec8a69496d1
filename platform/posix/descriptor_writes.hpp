// Writing to a descriptor on POSIX, shared by the files and the console.
#ifndef FOLDER2POP_PLATFORM_POSIX_DESCRIPTOR_WRITES_HPP
#define FOLDER2POP_PLATFORM_POSIX_DESCRIPTOR_WRITES_HPP

#include <cstddef>

// Writes every byte, retrying short and interrupted writes; false when the
// system refuses one.
bool write_all_to_descriptor(int descriptor, const char* bytes, std::size_t count);

#endif
