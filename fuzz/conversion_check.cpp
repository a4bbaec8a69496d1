// The checks of one conversion on the in-memory platform.
#include "fuzz/conversion_check.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/conversion_run.hpp"
#include "fuzz/pop_files.hpp"
#include "tests/support/pop_names.hpp"
#include "tests/support/program_texts.hpp"

namespace {

using memory::Operation;

// Built once, so every run's console is checked against the same banner text.
const std::string BANNER = banner_text();

using memory::Failure;

// The first failure the program was told of that it must act on.
Failure first_failure()
{
    // Failures are taken in the order they were recorded, passing over failed closes, so a close
    // that fails after the folder was read to its end never decides the status.
    for (const Failure& failure : memory::state.failures) {
        if (failure.operation != memory::CLOSE) {
            return failure;
        }
    }
    // With no failure to act on, the name is empty and the operation is NO_OPERATION, which falls
    // to the default case of expected_status and gives no reason in expected_reason.
    return Failure{memory::NO_OPERATION, ""};
}

RunStatus expected_status(const std::string& text, const std::vector<std::string_view>& messages)
{
    switch (first_failure().operation) {
    case memory::OPEN_FOR_READING:
        return STATUS_SOURCE_NOT_OPENED;
    case memory::READ:
        return STATUS_SOURCE_NOT_READ;
    case memory::OPEN_DIRECTORY:
    case memory::CREATE_PENDING:
        return STATUS_DESTINATION_NOT_CREATED;
    case memory::WRITE_ALL:
    case memory::FLUSH:
    case memory::NAME_PENDING:
    case memory::FLUSH_DIRECTORY:
    case memory::HOLD_NAME:
    case memory::REMOVE:
        return STATUS_DESTINATION_NOT_WRITTEN;
    default:
        // Status 7 needs both no expected message and a text with some byte other than a line
        // feed: an empty text or one like "\n\n" makes find_first_not_of give npos, so the run
        // must succeed with no POP file.
        return messages.empty() && text.find_first_not_of('\n') != std::string::npos
                   ? STATUS_SOURCE_HOLDS_NO_MESSAGES
                   : STATUS_OK;
    }
}

void check_pop_files(RunStatus status, const std::vector<std::string_view>& messages)
{
    const memory::State& state = memory::state;
    // Their bytes were checked whenever they changed; a POP file is never
    // changed again once named.
    for (std::size_t i = 1; i < state.pop_files.size(); ++i) {
        // Neighbours are compared from the second file on, so zero or one POP file checks nothing;
        // the strict less-than also rules out two files sharing a name order.
        check(pop_name_order(state.files[state.pop_files[i - 1]].name) <
                  pop_name_order(state.files[state.pop_files[i]].name),
              "POP file names rise with the messages");
    }
    // After a failure only the first messages need stand, so the full count is required for status
    // 0 alone.
    if (status == STATUS_OK) {
        check(state.pop_files.size() == messages.size(),
              "status 0: every message is in its POP file");
    }
    for (const std::size_t index : state.pop_files) {
        const memory::File& file = state.files[index];
        check(status != STATUS_OK || file.name_durable,
              "status 0: every POP file name is on stable storage");
    }
}

// Gives the names of the files of the run that are left: none but those
// whose removal failed, each with a name, at most two.
std::set<std::string> check_nothing_else_left()
{
    const memory::State& state = memory::state;
    std::set<std::string> left;
    // Any failed removal anywhere in the run allows files to be left; which of them is left is
    // checked below.
    const bool removal_failed =
        std::any_of(state.failures.begin(), state.failures.end(),
                    [](const Failure& failure) { return failure.operation == memory::REMOVE; });
    for (const memory::File& file : state.files) {
        check(!file.open, "every file the run made is closed");
        // A file left is one the run made (not planted) that was neither removed nor named as a
        // POP file, whose pop_order stays negative.
        if (!file.removed && !file.planted && file.pop_order < 0) {
            check(removal_failed && !file.name.empty(),
                  "no file of the run is left but one with a name whose removal failed");
            left.insert(file.name);
        }
    }
    check(left.size() <= 2, "a run leaves at most two files of its own");
    // Each directory entry must be something that stood before the run, a POP file, or one of the
    // files just found left.
    for (const auto& [name, index] : state.directory) {
        check(
            state.files[index].planted || state.files[index].pop_order >= 0 || left.contains(name),
            "the directory holds only the run's POP files and what stood there");
    }
    check(!state.folder_open && !state.directory_open, "the folder and the directory are closed");
    return left;
}

// The words of the reason the run must show, or "" for none.
std::string expected_reason(RunStatus status, const Failure& failure)
{
    if (status == STATUS_SOURCE_NOT_READ) {
        // A folder cut short is the one failure without a system's reason.
        const memory::Scenario& scenario = *memory::state.scenario;
        // A READ failure only counts as injected once the number of READ calls reached the
        // scenario's failing call; with a failing call of 3 and only 2 reads made, the status came
        // from a cut instead, which has no system reason.
        const bool read_failed_as_injected =
            scenario.failing_operation == memory::READ &&
            memory::state.calls[memory::READ] >= scenario.failing_call;
        if (!read_failed_as_injected) {
            return "The file became shorter while it was read.";
        }
    }
    if (failure.operation == memory::NO_OPERATION) {
        return "";
    }
    // The reason shown carries the error number the in-memory platform injects for that operation.
    return "injected failure " + std::to_string(memory::injected_error(failure.operation));
}

void check_console(RunStatus status, const std::vector<std::string_view>& messages,
                   const std::set<std::string>& left)
{
    const std::string& console = memory::state.console;
    check(console.starts_with(BANNER), "the console starts with the banner");
    // Dots run from the end of the banner to the first byte that is not a dot, or to the end of
    // the console when only dots follow.
    const std::size_t dots_end = console.find_first_not_of('.', BANNER.size());
    const std::size_t dots =
        (dots_end == std::string::npos ? console.size() : dots_end) - BANNER.size();
    // Every POP file made was begun, so it has a dot, and no dot can stand for a message the
    // folder does not hold.
    check(dots >= memory::state.pop_files.size() && dots <= messages.size(),
          "one dot per message begun");
    const std::string rest = console.substr(BANNER.size() + dots);
    if (status == STATUS_OK) {
        check(dots == messages.size() && rest.empty(),
              "a successful run shows one dot per message and nothing else");
        return;
    }
    // "\nError: ...:\n    SUBJECT\n", then "    REASON\n" for a failure the
    // system gave a reason for, then "    Left behind: PATH\n" for each file
    // of the run that is left.
    std::vector<std::string> lines;
    // Starting at 1 passes over the line feed that opens "\nError: ", so lines[0] is the error
    // line and lines[1] the subject.
    for (std::size_t start = 1, end = 0; start < rest.size(); start = end + 1) {
        end = rest.find('\n', start);
        lines.push_back(rest.substr(start, end - start));
    }
    const Failure failure = first_failure();
    const std::string reason = expected_reason(status, failure);
    const std::size_t reason_lines = reason.empty() ? 0 : 1;
    // The count is the error line and the subject, one line when a reason is expected, and one per
    // file left.
    check(rest.starts_with("\nError: ") && rest.ends_with("\n") &&
              lines.size() == 2 + reason_lines + left.size() && lines[1].starts_with("    "),
          "a failed run ends with its message, then its subject, any reason and each file "
          "left on lines of their own");
    // The four spaces of the indent are dropped before the path is compared.
    const std::string subject = lines[1].substr(4);
    const std::string directory = std::string(memory::DIRECTORY_PATH) + "/";
    // For these two operations failure.name holds the ".TMP" file's name, so its path is the
    // directory plus that name.
    if (status == STATUS_DESTINATION_NOT_WRITTEN &&
        (failure.operation == memory::REMOVE || failure.operation == memory::HOLD_NAME)) {
        check(subject == directory + failure.name,
              "a .TMP file that could not be held or removed is shown by its path");
    } else if (status == STATUS_DESTINATION_NOT_WRITTEN &&
               failure.operation == memory::FLUSH_DIRECTORY) {
        check(subject == memory::DIRECTORY_PATH,
              "a directory that could not be flushed is shown by its path");
    } else if (status == STATUS_DESTINATION_NOT_CREATED ||
               status == STATUS_DESTINATION_NOT_WRITTEN) {
        check(subject.starts_with(directory) && is_pop_file_name(subject.substr(directory.size())),
              "a failed POP file is shown by its path");
    } else {
        check(subject == memory::FOLDER_PATH, "a failure of the folder shows the folder");
    }
    if (!reason.empty()) {
        check(lines[2] == "    " + reason, "the reason shown is that of the failure reported");
    }
    std::set<std::string> named;
    // Lines naming files left start after the subject and any reason line.
    for (std::size_t i = 2 + reason_lines; i < lines.size(); ++i) {
        const std::string prefix = "    Left behind: " + directory;
        check(lines[i].starts_with(prefix), "each file left is named on a line of its own");
        named.insert(lines[i].substr(prefix.size()));
    }
    check(named == left, "the files named as left behind are those that are left");
}

}  // namespace

void check_conversion(const memory::Scenario& scenario)
{
    const std::string text = folder_text(memory::visible_folder(scenario));
    std::string storage;
    // storage holds the bytes the message views point into, so it must outlive messages.
    const std::vector<std::string_view> messages = expected_pop_files(text, storage);
    memory::start(scenario, messages);
    const char* argv[] = {"folder2pop", memory::FOLDER_PATH, memory::DIRECTORY_PATH, nullptr};
    // argc is 3, counting the program name and the two paths but not the closing null.
    const RunStatus status = run_conversion(3, argv, memory::platform());

    check(status == expected_status(text, messages),
          "the status tells the first failure, or that the folder holds no message");
    check_pop_files(status, messages);
    // Runs before check_console, which needs the set of files left to match the "Left behind"
    // lines.
    const std::set<std::string> left = check_nothing_else_left();
    check_console(status, messages, left);
    // Called last, after every check has read memory::state.
    memory::finish();
}
