// Child processes for end-to-end tests: fork, redirect, exec, wait.
#include "tests/support/program_runner.hpp"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_dir.hpp"

namespace {

// Who the child runs as: the user we are, or "nobody" when the run asks to
// drop root.
struct ChildUser {
    bool other = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

ChildUser user_to_become(const RunOptions& options)
{
    const passwd* nobody = options.unprivileged && geteuid() == 0 && can_run_unprivileged()
                               ? getpwnam("nobody")
                               : nullptr;
    return nobody != nullptr ? ChildUser{true, nobody->pw_uid, nobody->pw_gid} : ChildUser{};
}

// The program file to start. The build tree may lie in a directory that only
// root may enter: another user runs a copy of the program from the captures
// directory.
std::string program_file_for(const RunOptions& options, const ChildUser& user,
                             const TempDir& captures)
{
    const std::string& program = options.program.empty() ? program_under_test() : options.program;
    if (!user.other) {
        return program;
    }
    const std::string copy = captures / program.substr(program.find_last_of("/\\:") + 1);
    std::filesystem::copy_file(program, copy);
    chmod(copy.c_str(), 0755);
    chmod(captures.path().c_str(), 0711);
    return copy;
}

// FOLDER2POP_RUNNER, or null when it is unset or empty.
const char* runner_setting()
{
    const char* runner = std::getenv("FOLDER2POP_RUNNER");
    return runner != nullptr && *runner != '\0' ? runner : nullptr;
}

// The command that starts the program: FOLDER2POP_RUNNER when it is set
// (wine, say), else the emulator that runs this cross build's programs, else
// none.
std::vector<std::string> runner_command()
{
    if (const char* runner = runner_setting()) {
        return {runner};
    }
#ifdef FOLDER2POP_EMULATOR
    return {FOLDER2POP_EMULATOR};
#else
    return {};
#endif
}

// The child's argv, pointing into the strings given: the runner's command when
// there is one, then the program and its arguments unless the vector is to be
// empty.
std::vector<char*> argument_vector(std::vector<std::string>& runner, std::string& program,
                                   const std::vector<std::string>& arguments,
                                   const RunOptions& options)
{
    std::vector<char*> argv;
    for (std::string& word : runner) {
        argv.push_back(word.data());
    }
    if (!options.empty_argument_vector) {
        argv.push_back(program.data());
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
    }
    argv.push_back(nullptr);
    return argv;
}

// The functions below run in the child, between fork and exec; a step that
// fails ends it with an exit code of the runner's own.

void redirect(int target, const char* path, int flags)
{
    const int fd = open(path, flags, 0600);
    if (fd < 0 || dup2(fd, target) < 0) {
        _exit(126);
    }
    close(fd);
}

void limit_file_size(long long bytes)
{
    if (bytes >= 0) {
        // wine dies of the signal where Windows would fail the write.
        if (program_is_for_windows()) {
            signal(SIGXFSZ, SIG_IGN);
        }
        const rlimit limit = {static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
}

void set_up_stream(int target, Stream stream, const char* path)
{
    if (stream == Stream::CAPTURED) {
        redirect(target, path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY);
        return;
    }
    if (stream == Stream::CLOSED) {
        close(target);
        return;
    }
    // Either end may have come out as the target, when it was closed before.
    int ends[2];
    if (pipe(ends) != 0 || dup2(ends[1], target) < 0) {
        _exit(126);
    }
    for (const int end : ends) {
        if (end != target) {
            close(end);
        }
    }
}

void become(const ChildUser& user)
{
    if (user.other &&
        (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0)) {
        _exit(125);
    }
}

// Standard files, limits, environment, directory and user, as the run asks.
// err_path may be a terminal's, whose controlling side the child lets go.
void set_up_child(const RunOptions& options, const std::string& out_path,
                  const std::string& err_path, const ChildUser& user, int terminal)
{
    if (options.input_closed) {
        close(STDIN_FILENO);
    } else {
        redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
    }
    set_up_stream(STDOUT_FILENO, options.output, out_path.c_str());
    set_up_stream(STDERR_FILENO, options.error, err_path.c_str());
    if (terminal >= 0) {
        close(terminal);
    }
    // As a shell starts it, whatever the test process was started with.
    signal(SIGINT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    limit_file_size(options.file_size_limit);
    // wine turns the arguments, and the names of the files they reach, from
    // bytes into UTF-16 and back by the character set of the locale; in the C
    // locale it mangles every byte above 0x7F. UTF-8 then, whatever locale
    // the tests run in.
    if (program_is_for_windows()) {
        putenv(const_cast<char*>("LC_ALL=C.UTF-8"));
    }
    for (const std::string& setting : options.environment) {
        putenv(const_cast<char*>(setting.c_str()));
    }
    if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) {
        _exit(126);
    }
    become(user);
}

// A new pseudo-terminal: its controlling side, and the path of the side the
// child opens. -1 when none can be had. Wide enough that no line of ours
// wraps, which a console would show as a line end of its own.
int open_terminal(std::string& path)
{
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0) {
        return -1;
    }
    const winsize size = {50, 2000, 0, 0};
    const char* name = nullptr;
    if (grantpt(terminal) != 0 || unlockpt(terminal) != 0 ||
        ioctl(terminal, TIOCSWINSZ, &size) != 0 || (name = ptsname(terminal)) == nullptr) {
        close(terminal);
        return -1;
    }
    path = name;
    return terminal;
}

// Everything the terminal got, once the last process that holds its other
// side has closed it (a read then fails); one that lingers gets ten seconds.
std::string read_terminal(int terminal)
{
    std::string shown;
    char buffer[4096];
    pollfd ready = {terminal, POLLIN, 0};
    while (poll(&ready, 1, 10000) > 0) {
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    close(terminal);
    return shown;
}

}  // namespace

const std::string& program_under_test()
{
    static const std::string path = [] {
        const char* chosen = std::getenv("FOLDER2POP_PROGRAM");
        // Absolute, so that a run in another working directory finds it too.
        return std::filesystem::absolute(chosen != nullptr ? chosen : FOLDER2POP_BINARY).string();
    }();
    return path;
}

const std::string& tree_program_under_test()
{
    static const std::string path = [] {
        const char* chosen = std::getenv("FOLDER2POP_TREE_PROGRAM");
        if (chosen != nullptr && *chosen != '\0') {
            return std::filesystem::absolute(chosen).string();
        }
        if (program_is_for_windows()) {
            const std::string& program = program_under_test();
            return program.substr(0, program.find_last_of("/\\:") + 1) + "folder2pop-tree.exe";
        }
        return std::filesystem::absolute(FOLDER2POP_TREE_BINARY).string();
    }();
    return path;
}

bool program_runs_under_emulator()
{
#ifdef FOLDER2POP_EMULATOR
    return runner_setting() == nullptr;
#else
    return false;
#endif
}

std::string program_file_name()
{
    const std::string& path = program_under_test();
    return path.substr(path.find_last_of("/\\:") + 1);
}

bool program_is_for_windows()
{
    const std::string name = program_file_name();
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0;
}

std::string console_text(const std::string& text)
{
    if (!program_is_for_windows()) {
        return text;
    }
    std::string shown;
    for (const char byte : text) {
        if (byte == '\n') {
            shown += '\r';
        }
        shown += byte;
    }
    return shown;
}

bool can_run_unprivileged()
{
    // Under wine as root the program cannot become another user: its wine
    // prefix belongs to root.
    if (geteuid() != 0) {
        return true;
    }
    return !program_is_for_windows() && getpwnam("nobody") != nullptr;
}

ProgramRun run_program(const std::vector<std::string>& arguments, const RunOptions& options)
{
    StartedProgram started = start_program(arguments, options);
    return finish_program(started);
}

StartedProgram start_program(const std::vector<std::string>& arguments, const RunOptions& options)
{
    StartedProgram started;
    started.captures = std::make_unique<TempDir>();
    const ChildUser user = user_to_become(options);
    std::string program = program_file_for(options, user, *started.captures);
    std::vector<std::string> runner = runner_command();
    std::vector<char*> argv = argument_vector(runner, program, arguments, options);
    // Worked out before the fork, like argv, so that the child need not.
    const std::string out_path = *started.captures / "stdout";
    std::string err_path = *started.captures / "stderr";
    if (options.error_on_terminal) {
        started.terminal = open_terminal(err_path);
    }

    started.pid = fork();
    if (started.pid == 0) {
        set_up_child(options, out_path, err_path, user, started.terminal);
        if (!runner.empty()) {
            execvp(runner.front().c_str(), argv.data());
        } else {
            execv(program.c_str(), argv.data());
        }
        _exit(127);
    }
    return started;
}

ProgramRun finish_program(StartedProgram& started)
{
    ProgramRun run;
    int status = 0;
    if (started.pid < 0 || waitpid(started.pid, &status, 0) != started.pid) {
        return run;
    }
    if (WIFEXITED(status)) {
        run.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    const std::string err_path = *started.captures / "stderr";
    const std::string out_path = *started.captures / "stdout";
    if (started.terminal >= 0) {
        run.err = read_terminal(started.terminal);
    } else if (std::filesystem::exists(err_path)) {
        run.err = read_file(err_path);
    }
    run.out = std::filesystem::exists(out_path) ? read_file(out_path) : "";
    return run;
}
