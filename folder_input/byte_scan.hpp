// The scans of the folder's bytes: each byte the line reader must act on is
// found in a single pass, and runs of plain lines are copied in that same
// pass. One implementation per kind of machine, picked when the program is
// built.
#ifndef FOLDER2POP_FOLDER_INPUT_BYTE_SCAN_HPP
#define FOLDER2POP_FOLDER_INPUT_BYTE_SCAN_HPP

#include <cstddef>

// The byte that ends the folder's text: nothing after it is read.
constexpr char END_MARKER = '\x1a';

// Gives the first CR, LF or END_MARKER byte in [bytes, end), or end when
// there is none. It reads no byte outside the range.
const char* find_cr_lf_or_marker(const char* bytes, const char* end);

// Gives where the whole lines in [bytes, end) end: after the last LF in the
// range, or bytes when there is none. It reads no byte outside the range.
const char* after_last_line_feed(const char* bytes, const char* end);

// Does the same as after_last_line_feed, looking back one byte at a time.
// Every version of the search takes its last bytes this way.
const char* after_last_line_feed_one_by_one(const char* bytes, const char* end);

// Makes an LF of every CR in [bytes, end) that is not followed by an LF in
// the range, the range's last byte included: in a folder with the line ends
// of a classic Mac, so that each such CR ends a line and each CR LF goes on
// ending one. It reads and writes no byte outside the range.
void end_lines_at_lone_crs(char* bytes, char* end);

// Does the same, one byte at a time. Every version takes its last bytes this
// way.
void end_lines_at_lone_crs_one_by_one(char* bytes, char* end);

// Where copy_plain_line_bytes stopped: bytes is the first byte it did not
// take, and out the end of what it wrote.
struct PlainCopy {
    const char* bytes;
    char* out;
};

// Copies a run of lines ending in LF or CR LF, none of which begins with start
// or other_start, from [bytes, end) to out, at most room bytes, dropping the
// CR of each CR LF. It stops before any other CR and before END_MARKER, after
// an LF followed by start or other_start, and where the range or the room
// ends; a CR LF or an LF and its next byte count only when both lie in the
// range. It reads no byte outside the range, and may write any of out's room
// bytes past those it copied.
PlainCopy copy_plain_line_bytes(const char* bytes, const char* end, char* out, std::size_t room,
                                char start, char other_start);

// Takes one byte of that copy, with bytes before end and out before the end
// of its room: the CR of a CR LF is dropped, and any other byte is copied. It
// gives false where the copy stops. Every version of the copy takes its last
// bytes this way.
bool copy_plain_line_byte(const char*& bytes, const char* end, char*& out, char start,
                          char other_start);

// Goes on with the copy from where from stands, one byte at a time, writing
// no further than out_end.
PlainCopy copy_plain_line_bytes_one_by_one(PlainCopy from, const char* end, const char* out_end,
                                           char start, char other_start);

#endif
