// The folder line reader. A block's lines are scanned forward by the byte
// scans; refill first looks back from the block's end for its last line feed,
// so the bytes after it are looked at twice, and a line that is not a usual
// one is scanned once to find so and again as it is taken. A line that lies
// whole in the block is handed out where it lies, its CRs dropped by moving
// what follows them down in place (a CR LF line end costs one byte written),
// or copied once, straight to where the caller writes it, with the plain lines
// after it: a run of lines ending in LF or CR LF in a single pass and a single
// copy. Only a line that crosses the block's edge is copied into the caller's
// line buffer first.
//
// A classic Mac folder's blocks are made to read like any other as they are
// read: each CR that ends a line becomes an LF in place, in one more pass over
// the block, and the lines are then taken as in every other folder. Until the
// first line end is read, the folder's kind is untold; the bytes before it are
// the same line in either kind, and only CRs that reach the end of a block are
// held back, counted, not kept.
#include "folder_input/folder_line_reader.hpp"

#include <cstring>

namespace {

enum RefillOutcome { REFILL_DONE, REFILL_END, REFILL_FAILED };

// While the folder's line ends are untold, finds its first line end in the
// block just read, and with it the kind of folder. CRs that reach the end of
// the block are held back, out of the block, until the byte after them is
// read. Gives false when nothing of the block is left to hand out.
bool tell_line_ends(FolderStream& stream)
{
    char* const block = stream.block;
    char* const end = block + stream.count;
    // CRs held from the block before go on at this one's first byte.
    const char* const first = stream.held_crs > 0 ? block : find_cr_lf_or_marker(block, end);
    if (first == end && stream.held_crs == 0) {
        return true;  // the first line goes on: still untold
    }
    if (stream.held_crs == 0 && *first != '\r') {
        // An LF, or the end marker before any line end.
        stream.line_ends = LINE_ENDS_LF;
        return true;
    }
    const char* after = first;
    while (after < end && *after == '\r') {
        ++after;
    }
    if (after == end && !stream.text_ended) {
        stream.held_crs += static_cast<std::uint64_t>(end - first);
        stream.count = static_cast<std::size_t>(first - block);
        return stream.count > 0;
    }
    stream.line_ends = after < end && *after == '\n' ? LINE_ENDS_LF : LINE_ENDS_CR;
    if (stream.line_ends == LINE_ENDS_CR) {
        stream.owed_line_ends = stream.held_crs;
    }
    stream.held_crs = 0;  // before an LF they are dropped, as every CR is
    return true;
}

// A classic Mac folder's block: each CR that no LF follows becomes an LF, so
// the block reads like any other. A CR last in the block is one too, and an LF
// first in the next block is its pair: it ends no line of its own.
void end_lines_at_crs(FolderStream& stream)
{
    if (stream.pair_pending && stream.count > 0 && stream.block[0] == '\n') {
        stream.next = 1;
    }
    char* const end = stream.block + stream.count;
    stream.pair_pending = stream.count > stream.next && end[-1] == '\r';
    end_lines_at_lone_crs(stream.block + stream.next, end);
}

RefillOutcome refill(FolderStream& stream)
{
    for (;;) {
        stream.next = 0;
        stream.count = 0;
        stream.whole_lines = 0;
        if (stream.text_ended) {
            return REFILL_END;
        }
        const ReadOutcome outcome = stream.files->read(stream.file, stream.block, FOLDER_BLOCK_SIZE,
                                                       stream.count, stream.error);
        // A regular file that ends before the size it had at open was cut
        // short while we read it: what is missing cannot be told from a read
        // that failed.
        const bool cut_short = outcome == READ_END && stream.bytes_read < stream.size_at_open;
        if (outcome != READ_DONE) {
            stream.count = 0;
        }
        if (outcome == READ_FAILED || cut_short) {
            stream.failed = true;
            return REFILL_FAILED;
        }
        if (outcome == READ_END && stream.held_crs == 0) {
            return REFILL_END;
        }
        if (outcome == READ_END) {
            // CRs that end the text are the first line end of a classic Mac
            // folder: they are its last line ends.
            stream.text_ended = true;
        } else {
            stream.bytes_read += stream.count;
        }
        if (stream.line_ends == LINE_ENDS_UNTOLD && !tell_line_ends(stream)) {
            continue;  // every byte was a CR of the first line end
        }
        if (stream.line_ends == LINE_ENDS_CR) {
            end_lines_at_crs(stream);
        }
        stream.whole_lines = static_cast<std::size_t>(
            after_last_line_feed(stream.block, stream.block + stream.count) - stream.block);
        if (stream.owed_line_ends > 0) {
            // The block waits until the line ends before it are delivered.
            stream.owed_next = stream.next;
            stream.owed_count = stream.count;
            stream.next = 0;
            stream.count = 0;
            stream.whole_lines = 0;
        }
        return REFILL_DONE;
    }
}

// Counts off one line end the held CRs of a classic Mac folder made; after
// the last, the block is handed out again.
void pay_line_end(FolderStream& stream)
{
    if (--stream.owed_line_ends == 0) {
        stream.next = stream.owed_next;
        stream.count = stream.owed_count;
        stream.whole_lines = static_cast<std::size_t>(
            after_last_line_feed(stream.block, stream.block + stream.count) - stream.block);
    }
}

// Finds where the line at start ends when it is a usual one: whole in the
// block (which ends at end), at most limit bytes once its CR is dropped, and
// with no CR but one just before its line feed. It gives the line's LF, or the
// CR of its CR LF, and nullptr for any other line.
char* usual_line_end(char* start, const char* end, std::size_t limit)
{
    const std::size_t left = static_cast<std::size_t>(end - start);
    char* const scan_end = start + (left < limit ? left : limit);
    char* const stop = start + (find_cr_lf_or_marker(start, scan_end) - start);
    if (stop == scan_end) {
        return nullptr;
    }
    const bool line_feed = *stop == '\n';
    const bool cr_lf = *stop == '\r' && stop + 1 < end && stop[1] == '\n';
    return line_feed || cr_lf ? stop : nullptr;
}

// Hands out a usual line where it lies, turning a CR LF end into LF in place.
// It gives false, with nothing taken, for any other line.
bool take_usual_line(FolderStream& stream, FolderLine& line)
{
    char* const start = stream.block + stream.next;
    char* const stop = usual_line_end(start, stream.block + stream.count, MAX_LINE_LENGTH);
    if (stop == nullptr) {
        return false;
    }
    line.bytes = start;
    line.length = static_cast<std::size_t>(stop - start) + 1;
    line.continues_line = stream.in_mid_line;
    stream.in_mid_line = false;
    const bool cr_lf = *stop == '\r';
    stream.next = static_cast<std::size_t>(stop - stream.block) + (cr_lf ? 2 : 1);
    if (cr_lf) {
        *stop = '\n';
    }
    return true;
}

// What take_line_bytes moved: how many bytes, and whether the last was the
// line feed that ends the line.
struct Taken {
    std::size_t count;
    bool line_feed;
};

// Moves bytes of the current line from the block to out, dropping CRs, until
// it has taken a line feed or room bytes, or has met the end marker (the text
// ends there) or the end of the block. out is the line's own place in the
// block, where it never passes the byte being read, or the line buffer.
Taken take_line_bytes(FolderStream& stream, char* out, std::size_t room)
{
    char* const first = out;
    const char* in = stream.block + stream.next;
    const char* const end = stream.block + stream.count;
    bool line_feed = false;
    while (room > 0 && in < end && !line_feed) {
        const char* const stop = find_cr_lf_or_marker(in, end);
        std::size_t run = static_cast<std::size_t>(stop - in);
        if (run > room) {
            run = room;
        }
        if (out != in && run > 0) {
            std::memmove(out, in, run);
        }
        out += run;
        in += run;
        room -= run;
        if (room == 0 || in == end) {
            break;
        }
        if (*in == END_MARKER) {
            stream.text_ended = true;
            stream.count = static_cast<std::size_t>(in - stream.block);
            break;
        }
        line_feed = *in++ == '\n';  // else a CR, dropped
        if (line_feed) {
            *out++ = '\n';
        }
    }
    stream.next = static_cast<std::size_t>(in - stream.block);
    return {static_cast<std::size_t>(out - first), line_feed};
}

// Any line: one with CRs inside, one cut at the limit, or one that crosses the
// block's edge and is gathered in the buffer.
bool take_any_line(FolderStream& stream, LineBuffer& buffer, FolderLine& line)
{
    static const char LINE_FEED[] = "\n";
    if (stream.owed_line_ends == 0 && stream.next == stream.count &&
        refill(stream) != REFILL_DONE) {
        stream.at_end = true;
        return false;
    }
    if (stream.owed_line_ends > 0) {
        pay_line_end(stream);
        line.bytes = LINE_FEED;
        line.length = 1;
        line.continues_line = stream.in_mid_line;
        stream.in_mid_line = false;
        return true;
    }
    char* const start = stream.block + stream.next;
    Taken taken = take_line_bytes(stream, start, MAX_LINE_LENGTH);
    const char* bytes = start;
    if (!taken.line_feed && taken.count < MAX_LINE_LENGTH) {
        // The line goes on past the block: what there is of it moves to the
        // buffer before the block is read again.
        std::memcpy(buffer.bytes, start, taken.count);
        bytes = buffer.bytes;
        while (!taken.line_feed && taken.count < MAX_LINE_LENGTH) {
            if (refill(stream) != REFILL_DONE) {
                stream.at_end = true;
                break;
            }
            if (stream.owed_line_ends > 0) {
                pay_line_end(stream);
                buffer.bytes[taken.count] = '\n';
                taken = {taken.count + 1, true};
                break;
            }
            const Taken more =
                take_line_bytes(stream, buffer.bytes + taken.count, MAX_LINE_LENGTH - taken.count);
            taken = {taken.count + more.count, more.line_feed};
        }
    }
    if (taken.count == 0 || stream.failed) {
        return false;
    }
    line.bytes = bytes;
    line.length = taken.count;
    line.continues_line = stream.in_mid_line;
    stream.in_mid_line = !taken.line_feed;
    return true;
}

}  // namespace

bool open_folder(FolderStream& stream, const char* path, const FileSystem& files,
                 LineStarts looked_at)
{
    stream.files = &files;
    stream.file = NO_FILE;
    stream.looked_at = looked_at;
    stream.at_end = false;
    stream.failed = false;
    stream.error = 0;
    stream.text_ended = false;
    stream.in_mid_line = false;
    stream.line_ends = LINE_ENDS_UNTOLD;
    stream.pair_pending = false;
    stream.held_crs = 0;
    stream.owed_line_ends = 0;
    stream.owed_next = 0;
    stream.owed_count = 0;
    stream.next = 0;
    stream.count = 0;
    stream.whole_lines = 0;
    stream.size_at_open = 0;
    stream.bytes_read = 0;
    if (!files.open_for_reading(path, stream.file, stream.size_at_open, stream.error)) {
        stream.file = NO_FILE;
        return false;
    }
    return true;
}

bool folder_at_end(const FolderStream& stream)
{
    return stream.at_end;
}

bool folder_read_failed(const FolderStream& stream)
{
    return stream.failed;
}

SystemError folder_error(const FolderStream& stream)
{
    return stream.error;
}

bool read_folder_line(FolderStream& stream, LineBuffer& buffer, FolderLine& line)
{
    if (stream.failed) {
        stream.at_end = true;
        return false;
    }
    return take_usual_line(stream, line) || take_any_line(stream, buffer, line);
}

std::size_t copy_plain_folder_lines(FolderStream& stream, char* out, std::size_t room)
{
    const char start = stream.looked_at.first;
    const char other_start = stream.looked_at.second;
    // The line that goes on past the block is left to read_folder_line. An
    // end marker the reader met stays in the block, where the copy stops.
    const char* const first = stream.block + stream.next;
    const char* const end = stream.block + stream.whole_lines;
    if (stream.in_mid_line || first >= end || *first == start || *first == other_start) {
        return 0;
    }
    const PlainCopy copy = copy_plain_line_bytes(first, end, out, room, start, other_start);
    // So is a line cut by the end of the room, or by a CR inside it or the end
    // marker: the copy goes back to after the last LF it took, in the block
    // and in out alike.
    stream.next = static_cast<std::size_t>(after_last_line_feed(first, copy.bytes) - stream.block);
    return static_cast<std::size_t>(after_last_line_feed(out, copy.out) - out);
}

void close_folder(FolderStream& stream)
{
    if (stream.file != NO_FILE) {
        stream.files->close(stream.file);
        stream.file = NO_FILE;
    }
}
