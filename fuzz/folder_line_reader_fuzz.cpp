// Fuzz target: the folder line reader on arbitrary bytes from an in-memory
// file, read in blocks of varying size, perhaps cut short or failing on one
// read. Joined, its lines are the folder text, or the start of it when a read
// failed or a regular file ended before its size; no line is empty, longer
// than 32,766 bytes or holds a line feed before its end; every line but the
// last ends in a line feed or is exactly 32,766 bytes long, and the line after
// such a piece is flagged as continuing it.
// Input layout: see memory::Scenario; only the folder's fields count.
#include <cstring>

#include "folder_input/folder_line_reader.hpp"
#include "fuzz/memory_platform.hpp"
#include "fuzz/pop_files.hpp"

namespace {

constexpr std::size_t MAX_LINE = MAX_LINE_LENGTH;

FolderStream stream;
LineBuffer buffer;
const char* const line = buffer.bytes;

// Reads every line of the open stream, checking each; gives them joined.
std::string read_lines()
{
    std::string joined;
    std::size_t previous_length = 0;  // 0: no line yet
    bool previous_ended_line = true;
    FolderLine piece{};
    while (!folder_at_end(stream)) {
        if (!read_folder_line(stream, buffer, piece)) {
            check(folder_at_end(stream), "no line is given only at the end");
            continue;
        }
        check(previous_ended_line || previous_length == MAX_LINE,
              "a line ends in a line feed or at the limit, unless it is the last");
        check(piece.continues_line == !previous_ended_line,
              "the line after a piece cut at the limit continues it");
        check(piece.length >= 1 && piece.length <= MAX_LINE, "a line is 1 to 32,766 bytes");
        check(line[piece.length] == '\0', "a NUL follows the line");
        check(std::memchr(line, '\n', piece.length - 1) == nullptr,
              "a line feed ends its line");
        joined.append(line, piece.length);
        previous_length = piece.length;
        previous_ended_line = line[piece.length - 1] == '\n';
    }
    return joined;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    memory::Scenario scenario;
    memory::read_scenario(data, size, scenario);
    const std::vector<std::string_view> no_pop_files;
    memory::start(scenario, no_pop_files);
    const memory::State& state = memory::state;
    if (!open_folder(stream, memory::FOLDER_PATH, *memory::platform().files)) {
        check(state.failures.size() == 1 && state.failures[0] == memory::OPEN_FOR_READING,
              "the folder opens unless its opening fails");
        memory::finish();
        return 0;
    }
    const std::string joined = read_lines();
    const bool read_failed = !state.failures.empty() && state.failures[0] == memory::READ;
    check(folder_read_failed(stream) == read_failed,
          "a failed read, or a regular file ending before its size, is a failed read");
    close_folder(stream);
    check(!state.folder_open, "the folder is closed");
    const std::string text = folder_text(memory::visible_folder(scenario));
    check(read_failed ? text.starts_with(joined) : joined == text,
          "the lines joined are the folder text, or its start when a read failed");
    memory::finish();
    return 0;
}
