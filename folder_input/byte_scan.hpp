// The searches of the folder's bytes: each byte the line reader must act on is
// found in a single pass. One implementation per kind of machine, picked when
// the program is built.
#ifndef FOLDER2POP_FOLDER_INPUT_BYTE_SCAN_HPP
#define FOLDER2POP_FOLDER_INPUT_BYTE_SCAN_HPP

// The byte that ends the folder's text: nothing after it is read.
constexpr char END_MARKER = '\x1a';

// The first CR, LF or END_MARKER byte in [bytes, end); end when there is none.
// Reads no byte outside the range.
const char* find_cr_lf_or_marker(const char* bytes, const char* end);

// The first CR or END_MARKER byte in [bytes, end), or the first LF followed,
// inside the range, by start or other_start: where a run of lines ending in
// LF, none beginning with either byte, ends. end when there is none. Reads no
// byte outside the range.
const char* find_cr_marker_or_line_start(const char* bytes, const char* end, char start,
                                         char other_start);

#endif
