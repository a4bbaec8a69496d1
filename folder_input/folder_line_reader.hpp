// The mail folder as lines: every CR dropped, the text ending at the first
// 0x1A byte, lines ending after a line feed or after 32,766 bytes.
#ifndef FOLDER2POP_FOLDER_INPUT_FOLDER_LINE_READER_HPP
#define FOLDER2POP_FOLDER_INPUT_FOLDER_LINE_READER_HPP

#include <cstddef>
#include <cstdint>

#include "platform/files.hpp"

// The folder is read in blocks of this size.
constexpr std::size_t FOLDER_BLOCK_SIZE = 64 * 1024;
// The longest line delivered: a longer one arrives in pieces of this length.
constexpr std::size_t MAX_LINE_LENGTH = 32766;

// Where a line is delivered: its bytes and a NUL after them. The type holds
// the limit, so no caller can pass a wrong size.
struct LineBuffer {
    char bytes[MAX_LINE_LENGTH + 1];
};

constexpr char END_MARKER = '\x1a';

// The open folder. The caller owns the storage (it holds the whole read
// block, so it is never allocated); open_folder fills it in.
struct FolderStream {
    const FileSystem* files;
    FileHandle file;
    bool is_open;
    bool at_end;       // no more lines: the text has ended or a read failed
    bool failed;       // a read of the file failed; never clears
    bool marker_met;   // the end marker was read; the file is not read again
    bool in_mid_line;  // the last line delivered was a piece cut at the limit
    std::uint64_t size_at_open;  // of a regular file; 0 for pipes and devices
    std::uint64_t bytes_read;
    std::size_t next;   // first byte of the block not yet handed out
    std::size_t count;  // bytes in the block, CRs already removed
    char block[FOLDER_BLOCK_SIZE];
};

// What read_folder_line delivered besides the bytes.
struct FolderLine {
    std::size_t length;      // bytes of line, NULs included, not the final NUL
    bool continues_line;     // a later piece of a line longer than the limit
};

// Opens the file read-only. False (and nothing left open) when it cannot be
// read, a directory included. A regular file that ends before the size it had
// here was cut short while it was read: that counts as a failed read.
bool open_folder(FolderStream& stream, const char* path, const FileSystem& files);

// True once the folder text has ended or a read has failed.
bool folder_at_end(const FolderStream& stream);

// True once a read of the file has failed, or the file was cut short.
bool folder_read_failed(const FolderStream& stream);

// Delivers the next line, or line piece, into buffer followed by a NUL, and
// gives true. Gives false when it delivered none: at the end of the text
// (buffer untouched) or when a read failed (any bytes taken are lost).
bool read_folder_line(FolderStream& stream, LineBuffer& buffer, FolderLine& line);

// Closes the file; does nothing for a stream that is not open.
void close_folder(FolderStream& stream);

#endif
