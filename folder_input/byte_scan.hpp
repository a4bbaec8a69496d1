// The scans of the folder's bytes: each byte the line reader must act on is
// found in a single pass, and runs of plain lines are copied in that same
// pass. One implementation per kind of machine, picked when the program is
// built.
#ifndef FOLDER2POP_FOLDER_INPUT_BYTE_SCAN_HPP
#define FOLDER2POP_FOLDER_INPUT_BYTE_SCAN_HPP

#include <cstddef>

// The byte that ends the folder's text: nothing after it is read.
constexpr char END_MARKER = '\x1a';

// The first CR, LF or END_MARKER byte in [bytes, end); end when there is none.
// Reads no byte outside the range.
const char* find_cr_lf_or_marker(const char* bytes, const char* end);

// Where the whole lines in [bytes, end) end: after the last LF in the range,
// or bytes when there is none. Reads no byte outside the range.
const char* after_last_line_feed(const char* bytes, const char* end);

// Where copy_plain_line_bytes stopped: the first byte not taken, and the end
// of what it wrote.
struct PlainCopy {
    const char* bytes;
    char* out;
};

// Copies the bytes of [bytes, end) to out, at most room of them, the CR of
// each CR LF dropped, through a run of lines ending in LF or CR LF, none of
// which begins with start or other_start. Stops before any other CR and before
// END_MARKER, after an LF followed by start or other_start, and where the
// range or the room ends; a CR LF or LF-and-start counts only when both bytes
// lie in the range. Reads no byte outside the range; may write any of out's
// room bytes past those it copied.
PlainCopy copy_plain_line_bytes(const char* bytes, const char* end, char* out, std::size_t room,
                                char start, char other_start);

// One byte of that copy, bytes before end and out before the end of its
// room: the CR of a CR LF is dropped, another byte is copied. Gives false
// where the copy stops. Every version of the copy takes its last bytes so.
bool copy_plain_line_byte(const char*& bytes, const char* end, char*& out, char start,
                          char other_start);

// The copy from where from stands on, one byte at a time, out up to out_end.
PlainCopy copy_plain_line_bytes_one_by_one(PlainCopy from, const char* end, const char* out_end,
                                           char start, char other_start);

#endif
