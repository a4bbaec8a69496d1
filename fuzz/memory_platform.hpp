// A platform held wholly in memory for the fuzz targets: the folder, the
// destination directory with its files, the clock and the console. No system
// call per run. The input picks how the file system behaves and which one call
// fails, and every change to a file is checked against a power cut at that
// very moment.
#ifndef FOLDER2POP_FUZZ_MEMORY_PLATFORM_HPP
#define FOLDER2POP_FUZZ_MEMORY_PLATFORM_HPP

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace memory {

// The calls that can fail, numbered as the input's operation byte picks them.
enum Operation {
    NO_OPERATION,
    OPEN_FOR_READING,
    READ,
    CLOSE,
    OPEN_DIRECTORY,
    CREATE_PENDING,
    WRITE_ALL,
    FLUSH,
    NAME_PENDING,
    FLUSH_DIRECTORY,
    HOLD_NAME,
    REMOVE,  // of a held name, or of a discarded file's temporary name
    OPERATION_COUNT,
};

// The error an injected failure of the operation gives.
inline SystemError injected_error(Operation operation)
{
    return 1000 + static_cast<SystemError>(operation);
}

// What one fuzz input sets up.
//
// Input layout (bytes; numbers of two or three bytes are little-endian):
//   0      flags: 1 the file system makes unnamed files (else each pending file
//          is made under its ".TMP" name); 2 a file stands under a POP file
//          name (byte 6); 4 a file stands under a ".TMP" name (byte 7); 8 the
//          folder is no regular file, so its size is unknown at open; 16 the
//          folder is cut short while it is read (bytes 8 to 10); 32 no file
//          with a name can be removed, as in a directory where files may be
//          added but not removed (on top of the one failing call); 64 a file
//          under a ".TMP" name is named by a hard link, and its ".TMP" name
//          then removed; 128 every ".TMP" file is gone when the run removes
//          it, removed by someone else just before: the removal finds
//          nothing there, which counts as removed, and cannot fail
//   1      the operation that fails: value % 12, as Operation (0: none)
//   2      which call of that operation fails: value + 1
//   3-4    the most a read gives: 0 fills every read; else each read gives
//          1 to this many bytes, varying from read to read
//   5      milliseconds the clock moves on at each reading
//   6      the POP file name that stands already: the clock's name this many
//          tenths of a second after the run's start
//   7      the ".TMP" name that stands already, likewise
//   8-10   where the folder is cut: value % (folder size + 1) bytes stay
//   11...  the folder's bytes
struct Scenario {
    std::string_view folder;  // in the fuzz input
    bool folder_size_known = true;
    std::size_t readable = 0;    // bytes before the folder ends; less than its size: cut short
    std::size_t read_limit = 0;  // 0: every read fills the caller's buffer
    Operation failing_operation = NO_OPERATION;
    int failing_call = 0;  // counting from 1
    bool unnamed_files = false;
    bool removals_refused = false;
    bool names_by_link = false;
    bool temporaries_vanish = false;
    std::int64_t clock_drift_ms = 0;
    int planted_pop_tenth = -1;  // -1: none
    int planted_temporary_tenth = -1;
};

constexpr std::size_t INPUT_HEADER_SIZE = 11;

// The scenario points into the input. An input shorter than the header reads
// as if zero bytes made up the rest, with an empty folder.
void read_scenario(const std::uint8_t* data, std::size_t size, Scenario& scenario);

// The folder text a run can see: the regular file whole (a cut must be
// noticed), else the part before the cut.
std::string_view visible_folder(const Scenario& scenario);

// The folder argument and directory argument the platform knows.
constexpr char FOLDER_PATH[] = "mail/Inbox";
constexpr char DIRECTORY_PATH[] = "mail/out";

// A file of the destination directory, or one that has been there.
struct File {
    std::string name;  // in the directory; "" while unnamed
    std::string written;
    std::size_t durable = 0;  // bytes of written on stable storage
    bool name_durable = false;
    bool planted = false;  // stood there before the run
    bool held = false;     // an empty file that holds a temporary name
    bool open = false;
    bool removed = false;
    int pop_order = -1;  // place among the run's POP files by naming; -1: none
};

// A failure handed to the program, and the name of the file it struck where
// the platform knows it (the ".TMP" name that could not be held or removed;
// else "").
struct Failure {
    Operation operation;
    std::string name;
};

struct State {
    const Scenario* scenario = nullptr;
    // What each POP file of the run must hold, by pop_order.
    const std::vector<std::string_view>* whole_messages = nullptr;
    std::vector<File> files;
    std::unordered_map<std::string, std::size_t> directory;  // name -> index in files
    std::vector<std::size_t> pop_files;                      // by pop_order
    // Failures handed to the program, in order: an injected one, a read that
    // ended at a cut the program can notice, and refused removals.
    std::vector<Failure> failures;
    int calls[OPERATION_COUNT] = {};
    std::size_t delivered = 0;  // folder bytes read
    bool folder_open = false;
    bool directory_open = false;
    std::string console;
};
extern State state;

// Sets up a fresh platform for one run of the scenario. The messages must
// outlive the run.
void start(const Scenario& scenario, const std::vector<std::string_view>& whole_messages);

// Frees all the platform holds. Between start and finish a run frees as many
// blocks as it allocates, so libFuzzer need not run it again for leaks.
void finish();

const Platform& platform();

}  // namespace memory

#endif
