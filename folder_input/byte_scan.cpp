// What the versions of the byte scans share: the search for the last line
// feed, the line ends made of lone CRs and one byte of the copy of plain line
// bytes, each in the plainest words, for the faster versions to finish with.
#include "folder_input/byte_scan.hpp"

const char* after_last_line_feed_one_by_one(const char* bytes, const char* end)
{
    while (end > bytes && end[-1] != '\n') {
        --end;
    }
    return end;
}

void end_lines_at_lone_crs_one_by_one(char* bytes, char* end)
{
    for (; bytes < end; ++bytes) {
        if (*bytes == '\r' && (bytes + 1 == end || bytes[1] != '\n')) {
            *bytes = '\n';
        }
    }
}

bool copy_plain_line_byte(const char*& bytes, const char* end, char*& out, char start,
                          char other_start)
{
    const char byte = *bytes;
    const bool followed = bytes + 1 < end;
    if (byte == '\r' && followed && bytes[1] == '\n') {
        ++bytes;  // the CR of a CR LF is dropped
        return true;
    }
    if (byte == '\r' || byte == END_MARKER) {
        return false;
    }
    *out++ = byte;
    ++bytes;
    return byte != '\n' || !followed || (*bytes != start && *bytes != other_start);
}

PlainCopy copy_plain_line_bytes_one_by_one(PlainCopy from, const char* end, const char* out_end,
                                           char start, char other_start)
{
    while (from.bytes < end && from.out < out_end &&
           copy_plain_line_byte(from.bytes, end, from.out, start, other_start)) {
    }
    return from;
}
