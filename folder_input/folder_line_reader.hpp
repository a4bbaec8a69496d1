// The mail folder as lines: the text ending at the first 0x1A byte, lines
// ending after a line feed or after 32,766 bytes, and every CR dropped. A
// folder written on a classic Mac ends its lines with a lone CR instead: there
// each CR LF, each other CR and each lone LF ends a line, and every line
// arrives ending in LF. Which kind a folder is, its first line end tells, once
// for the whole folder. A line is handed out where it lies in the block read
// from the file; only one that crosses the block's edge is gathered in a
// buffer of the caller's.
#ifndef FOLDER2POP_FOLDER_INPUT_FOLDER_LINE_READER_HPP
#define FOLDER2POP_FOLDER_INPUT_FOLDER_LINE_READER_HPP

#include <cstddef>
#include <cstdint>

#include "folder_input/byte_scan.hpp"
#include "platform/files.hpp"

// The folder is read in blocks of this size.
constexpr std::size_t FOLDER_BLOCK_SIZE = 64 * 1024;
// The longest line delivered: a longer one arrives in pieces of this length.
constexpr std::size_t MAX_LINE_LENGTH = 32766;

// Where a line that crosses the edge of a block is gathered. The type holds
// the limit, so no caller can pass a wrong size.
struct LineBuffer {
    char bytes[MAX_LINE_LENGTH];
};

// The lines the caller must look at itself, by their first byte: any other
// line is plain text, which copy_plain_folder_lines copies together with the
// plain lines around it. The caller names them once, when it opens the folder.
struct LineStarts {
    char first;
    char second;
};

// How a folder ends its lines, told by its first line end: the first CR or
// LF of its text. A run of CRs that no LF follows makes it a folder of a
// classic Mac; an LF, or CRs and then an LF, one whose every CR is dropped.
enum LineEnds : unsigned char {
    LINE_ENDS_UNTOLD,  // no CR or LF read yet
    LINE_ENDS_LF,
    LINE_ENDS_CR,
};

// The open folder. The caller owns the storage (it holds the whole read
// block, so it is never allocated); open_folder fills it in.
struct FolderStream {
    const FileSystem* files;
    FileHandle file;  // NO_FILE when it is not open
    LineStarts looked_at;
    bool at_end;        // no more lines: the text has ended or a read failed
    bool failed;        // a read of the file failed; never clears
    SystemError error;  // why it could not be opened or read; 0 when cut short
    bool text_ended;    // the end marker, or the end after held CRs, was read;
                        // the file is not read again
    bool in_mid_line;   // the last line delivered was a piece cut at the limit
    LineEnds line_ends;
    bool pair_pending;  // a classic Mac folder's block ended in a CR, made a line
                        // end: an LF first in the next block is its pair
    // The CRs of a folder's first line end that reached the end of what was
    // read, still untold: what comes after them tells what they are.
    std::uint64_t held_crs;
    // The line ends those CRs made in a classic Mac folder, still to be
    // delivered before the block; meanwhile the block's place is kept here.
    std::uint64_t owed_line_ends;
    std::size_t owed_next;
    std::size_t owed_count;
    std::uint64_t size_at_open;  // of a regular file; 0 for pipes and devices
    std::uint64_t bytes_read;
    std::size_t next;         // first byte of the block not yet handed out
    std::size_t count;        // bytes in the block, up to the end marker once it is met
    std::size_t whole_lines;  // bytes of the block up to its last LF
    // On a cache line of its own: the system's copy into it, and the scans'
    // 16-byte loads, start at the same place in a line whatever the fields
    // above it.
    alignas(64) char block[FOLDER_BLOCK_SIZE];
};

// A line read_folder_line delivered; its bytes stay valid until the next call.
struct FolderLine {
    const char* bytes;    // in the stream's block, or in the line buffer
    std::size_t length;   // NUL bytes included: they are data
    bool continues_line;  // a later piece of a line longer than the limit
};

// Opens the file read-only. It gives false, and leaves nothing open, when the
// file cannot be read, a directory included; folder_error then tells why. A
// regular file that ends before
// the size it had here was cut short while it was read, which counts as a
// failed read.
bool open_folder(FolderStream& stream, const char* path, const FileSystem& files,
                 LineStarts looked_at);

// Tells whether the folder text has ended or a read has failed.
bool folder_at_end(const FolderStream& stream);

// Tells whether a read of the file has failed or the file was cut short.
bool folder_read_failed(const FolderStream& stream);

// Gives the system's reason why the file could not be opened, or why a read
// failed; 0 when the file was cut short.
SystemError folder_error(const FolderStream& stream);

// Delivers the next line, or line piece, and gives true. The line stays in the
// block where it lies whole in it (its CRs dropped in place), and is gathered
// in buffer otherwise. It gives false when it delivered none: at the end of
// the text (line untouched) or when a read failed (any bytes taken are lost).
bool read_folder_line(FolderStream& stream, LineBuffer& buffer, FolderLine& line);

// Only the first piece of a line can be one the caller looks at: a later piece
// of a line longer than MAX_LINE_LENGTH is text, whatever it begins with. That
// alone is why copy_plain_folder_lines may copy such a line whole, in one
// piece, when it lies in the block.
//
// Copies to out, its CRs dropped, each whole line that follows in the block
// and fits in what is left of room, up to the first line that begins with a
// byte of the stream's LineStarts, holds a CR not just before its line feed,
// holds the end marker, or does not end in the block. Gives the bytes copied:
// 0 when the next line is such a line, at the end of the block, and after a
// piece cut at the limit. read_folder_line delivers every line this leaves.
// Any of out's room bytes past those copied may have been written.
std::size_t copy_plain_folder_lines(FolderStream& stream, char* out, std::size_t room);

// Closes the file; does nothing for a stream that is not open.
void close_folder(FolderStream& stream);

#endif
