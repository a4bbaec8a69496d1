// The staging directory: one directory at the top of the POP directory in
// which each folder is converted before its POP directory is renamed into
// place, so that a POP directory appears under its name only with all its
// messages in it. It is made exclusively, marked as this program's by a file
// whose lock keeps a second run out, and removed when a run ends by itself. A
// run started after a stop, a kill or a power cut takes it over and removes
// what it finds there, which can only be what a run made: anything else in it
// is left alone, and the run refused. A run refused while it makes the
// directory ready removes what it made, and nothing else.
#ifndef FOLDER2POP_TREE_STAGING_HPP
#define FOLDER2POP_TREE_STAGING_HPP

#include <algorithm>
#include <cstddef>

#include "app/folder_conversion.hpp"
#include "platform/tree.hpp"

constexpr char STAGING_NAME[] = "folder2pop-tree.staging";
// The mark, and the lock of the run that uses the directory.
constexpr char STAGING_MARK_NAME[] = "folder2pop-tree.lock";
// What the mark holds, and nothing else.
extern const char STAGING_MARK_TEXT[];
// Where the folder at hand is converted.
constexpr char WORK_NAME[] = "folder";
// A directory made and removed at once, to see whether the POP directory's
// file system takes a new name.
constexpr char PROBE_NAME[] = "probe";

// The longest POP directory: the working directory within it must leave the
// conversion room for its POP file names, and the mark's path must fit in a
// path buffer.
constexpr std::size_t MAX_POP_DIRECTORY_LENGTH =
    std::min(MAX_DIRECTORY_LENGTH - (sizeof STAGING_NAME - 1) - (sizeof WORK_NAME - 1) - 2,
             PATH_BUFFER_SIZE - 1 - (sizeof STAGING_NAME - 1) - (sizeof STAGING_MARK_NAME - 1) - 2);

enum StagingOutcome {
    STAGING_READY,
    STAGING_HELD,      // another run holds it
    STAGING_FOREIGN,   // something there is not this program's
    STAGING_NO_LOCKS,  // the file system cannot lock the mark: error tells why
    STAGING_FAILED,    // the system refused: error tells why
};

struct Staging {
    const TreeSystem* tree;
    char path[PATH_BUFFER_SIZE];
    char mark[PATH_BUFFER_SIZE];
    char work[PATH_BUFFER_SIZE];
    char probe[PATH_BUFFER_SIZE];
    FileHandle lock;  // NO_FILE while the run does not hold it
    // What this run made and has not handed on: a refusal removes it.
    bool made_directory;
    bool made_mark;
    // What a failure struck, and why.
    char failed_path[PATH_BUFFER_SIZE];
    SystemError error;
};

// Makes the staging directory in the POP directory, or takes over the one a
// run left, and locks it. The POP directory's path is at most
// MAX_POP_DIRECTORY_LENGTH bytes. On any outcome but STAGING_READY the run
// holds nothing, and what it made is gone again.
StagingOutcome open_staging(Staging& staging, const TreeSystem& tree, const char* pop_directory);

// Removes the working directory and the POP and ".TMP" files in it, if it is
// there; STAGING_FOREIGN when it holds anything else, which stays.
StagingOutcome clear_work(Staging& staging);

// Makes and removes a directory of the run's own in the staging directory:
// whether the POP directory's file system takes a new name now, after a
// failure on another name. A probe a killed run left is removed first.
bool probe_staging(Staging& staging);

// Removes the working directory (cleared), the mark and the staging directory,
// and lets go of the lock. It gives false when any of it stays. A run that
// starts meanwhile may take the directory over instead: it is then that
// run's to remove.
bool close_staging(Staging& staging);

// Lets go of the lock, leaving the directory for a later run.
void abandon_staging(Staging& staging);

#endif
