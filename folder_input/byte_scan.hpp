// The one search of the folder's bytes: every byte the line reader must act
// on (CR, LF or the end marker) is found by a single pass. One implementation
// per kind of machine, picked when the program is built.
#ifndef FOLDER2POP_FOLDER_INPUT_BYTE_SCAN_HPP
#define FOLDER2POP_FOLDER_INPUT_BYTE_SCAN_HPP

// The byte that ends the folder's text: nothing after it is read.
constexpr char END_MARKER = '\x1a';

// The first CR, LF or END_MARKER byte in [bytes, end); end when there is none.
// Reads no byte outside the range.
const char* find_cr_lf_or_marker(const char* bytes, const char* end);

#endif
