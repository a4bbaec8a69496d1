// Runs the built program as a child process, the way a user would, and keeps
// what it printed and how it ended.
#ifndef FOLDER2POP_TESTS_PROGRAM_RUNNER_HPP
#define FOLDER2POP_TESTS_PROGRAM_RUNNER_HPP

#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

struct ProgramRun {
    int exit_code = -1;  // -1 when a signal ended it
    int signal = 0;
    std::string err;  // every byte of standard error, or what its terminal got
    std::string out;  // every byte of standard output
};

// What a standard output or error stream of the child is.
enum class Stream {
    CAPTURED,     // a file that ProgramRun keeps
    CLOSED,       // no descriptor at all
    CLOSED_PIPE,  // a pipe whose reader has gone
};

struct RunOptions {
    // RLIMIT_FSIZE in bytes; -1: none. The program meets it with SIGXFSZ in
    // its default disposition, as from a shell (but for a Windows program,
    // whose runner cannot ignore the signal for it).
    long long file_size_limit = -1;
    bool input_closed = false;  // else /dev/null
    Stream output = Stream::CAPTURED;
    Stream error = Stream::CAPTURED;
    std::vector<std::string> environment;  // NAME=value added to the child's
    bool empty_argument_vector = false;    // start it with argc 0
    std::string working_directory;         // the child's; empty: ours
    // Run as "nobody" when the tests run as root, so that file permissions
    // hold for the program; see can_run_unprivileged.
    bool unprivileged = false;
    // Standard error on a pseudo-terminal of its own, as on a console: a
    // Windows program under wine writes to it through a console of wine's.
    bool error_on_terminal = false;
    // Another program of this build's to start in the same way (with the
    // same runner), such as folder2pop-tree; empty: the program under test.
    std::string program;
};

// A child that runs until finish_program waits for it.
struct StartedProgram {
    int pid = -1;
    std::unique_ptr<TempDir> captures;  // its standard output and error
    int terminal = -1;                  // the controlling side of that terminal
};

// The program under test: FOLDER2POP_PROGRAM from the environment, else the
// one this build made. FOLDER2POP_RUNNER, when set, names a program that
// starts it, such as wine for folder2pop.exe; else a cross build starts it
// through the emulator its tests run under.
const std::string& program_under_test();

// folder2pop-tree as the tests start it: FOLDER2POP_TREE_PROGRAM from the
// environment, else folder2pop-tree.exe beside a Windows program under test,
// else the one this build made. FOLDER2POP_RUNNER starts it too.
const std::string& tree_program_under_test();

// Whether the program is started through a cross build's emulator
// (qemu-user), which gives it at least its own name as an argument.
bool program_runs_under_emulator();

// The program's file name as its usage text shows it.
std::string program_file_name();

// Whether the program under test is the Windows one (run under wine, say).
bool program_is_for_windows();

// Text as the program's console shows it: each line feed as the platform's
// line end, CR LF on Windows.
std::string console_text(const std::string& text);

// Whether RunOptions::unprivileged works: not for root without a "nobody"
// user, nor for root running the Windows program.
bool can_run_unprivileged();

ProgramRun run_program(const std::vector<std::string>& arguments, const RunOptions& options = {});

StartedProgram start_program(const std::vector<std::string>& arguments,
                             const RunOptions& options = {});
ProgramRun finish_program(StartedProgram& started);

#endif
