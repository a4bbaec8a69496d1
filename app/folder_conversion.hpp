// The conversion of one mail folder into one directory of POP files, for
// whichever program asks: a separator line starts a message, each message
// goes whole into a POP file of its own, named from the clock, and nothing is
// replaced. It writes a "." on the console for each message as it starts on
// it, and nothing else: what the outcome means is the caller's to say.
#ifndef FOLDER2POP_APP_FOLDER_CONVERSION_HPP
#define FOLDER2POP_APP_FOLDER_CONVERSION_HPP

#include <cstddef>

#include "app/pop_file_writer.hpp"
#include "app/run_status.hpp"
#include "platform/platform.hpp"

// The longest directory: with "/", a 12-character name and a NUL the path of
// a POP file fills PATH_BUFFER_SIZE exactly.
constexpr std::size_t MAX_DIRECTORY_LENGTH = 242;
constexpr std::size_t PATH_BUFFER_SIZE = 256;

// How a conversion ended.
struct FolderConversion {
    // STATUS_OK, or the first failure: STATUS_SOURCE_NOT_OPENED,
    // STATUS_DIRECTORY_TOO_LONG, STATUS_DESTINATION_NOT_CREATED,
    // STATUS_DESTINATION_NOT_WRITTEN, STATUS_SOURCE_NOT_READ or
    // STATUS_SOURCE_HOLDS_NO_MESSAGES.
    RunStatus status;
    // The system's reason for the failure; 0 when it gave none.
    SystemError reason;
    // For the destination's failures: the path of what failed, the POP file,
    // a ".TMP" file or the directory.
    char path[PATH_BUFFER_SIZE];
    // The messages met, one "." each; with STATUS_OK each has its POP file.
    std::size_t messages;
    // A line before the first message began "From ": a folder of another
    // kind, when it has no message.
    bool from_line_outside_messages;
    // The ".TMP" files the conversion made and could not remove, by name.
    PopFileName left_behind[MAX_TAKEN_NAMES];
    std::size_t left_behind_count;
};

// Converts the folder into POP files in the directory, which must exist.
// Every file is made, read and removed through the platform given, whose
// console gets the dots. The directory may be named by no more than
// MAX_DIRECTORY_LENGTH bytes.
void convert_folder(const char* folder, const char* directory, const Platform& platform,
                    FolderConversion& outcome);

// Whether a line, or a line's first piece, is a separator line: one that
// begins "From - ".
bool is_separator_line(const char* line, std::size_t length);

// The path of a file in the directory: the directory, "/" and the name.
void join_path(const char* directory, const PopFileName& name, char (&path)[PATH_BUFFER_SIZE]);

#endif
