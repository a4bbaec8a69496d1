// Fuzz target: the folder line reader on arbitrary bytes from an in-memory
// file, read in blocks of varying size, perhaps cut short or failing on one
// read. Joined, its lines are the folder text, or the start of it when a read
// failed or a regular file ended before its size; no line is empty, longer
// than 32,766 bytes or holds a line feed before its end; every line but the
// last ends in a line feed or is exactly 32,766 bytes long, and the line after
// such a piece is flagged as continuing it. Read again with plain lines
// copied many at a time wherever they may be, into rooms of many sizes, the
// text is the same, and what is copied is whole lines, none of them beginning
// with a byte the caller looks at.
// Input layout: see memory::Scenario; only the folder's fields count.
#include <cstring>

#include "folder_input/folder_line_reader.hpp"
#include "fuzz/memory_platform.hpp"
#include "fuzz/pop_files.hpp"

namespace {

// The first bytes of separator lines and quoted From lines, as the run looks
// at them.
constexpr LineStarts LOOKED_AT = {'F', '>'};

constexpr std::size_t MAX_LINE = MAX_LINE_LENGTH;

FolderStream stream;
LineBuffer buffer;
char copied[2 * MAX_LINE];

// The folder read as the conversion reads it: plain lines copied many at a
// time where the reader can, every other line read one at a time. The
// scenario's reads as they were, with no call failing.
std::string read_with_plain_lines(const memory::Scenario& first)
{
    memory::Scenario scenario = first;
    scenario.failing_operation = memory::NO_OPERATION;
    const std::vector<std::string_view> no_pop_files;
    memory::start(scenario, no_pop_files);
    check(open_folder(stream, memory::FOLDER_PATH, *memory::platform().files, LOOKED_AT),
          "the folder opens");
    std::string joined;
    FolderLine piece{};
    std::size_t round = 0;
    while (!folder_at_end(stream)) {
        const std::size_t room = 1 + (round++ * 7919) % sizeof copied;
        // The room ends where the buffer does: a store past it would be caught.
        char* const out = copied + sizeof copied - room;
        const std::size_t count = copy_plain_folder_lines(stream, out, room);
        check(count <= room, "no more is copied than there is room for");
        if (count > 0) {
            check(out[count - 1] == '\n', "only whole lines are copied");
            for (std::size_t i = 0; i < count; ++i) {
                const bool line_start = i == 0 || out[i - 1] == '\n';
                check(!line_start || (out[i] != 'F' && out[i] != '>'),
                      "no copied line begins with a byte looked at");
                check(out[i] != '\r', "no CR is copied");
            }
            joined.append(out, count);
        } else if (read_folder_line(stream, buffer, piece)) {
            joined.append(piece.bytes, piece.length);
        }
    }
    check(!folder_read_failed(stream), "a readable file reads without failure");
    close_folder(stream);
    memory::finish();
    return joined;
}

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
        check(std::memchr(piece.bytes, '\n', piece.length - 1) == nullptr,
              "a line feed ends its line");
        joined.append(piece.bytes, piece.length);
        previous_length = piece.length;
        previous_ended_line = piece.bytes[piece.length - 1] == '\n';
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
    if (!open_folder(stream, memory::FOLDER_PATH, *memory::platform().files, LOOKED_AT)) {
        check(state.failures.size() == 1 && state.failures[0].operation == memory::OPEN_FOR_READING,
              "the folder opens unless its opening fails");
        memory::finish();
        return 0;
    }
    const std::string joined = read_lines();
    const bool read_failed = !state.failures.empty() && state.failures[0].operation == memory::READ;
    check(folder_read_failed(stream) == read_failed,
          "a failed read, or a regular file ending before its size, is a failed read");
    close_folder(stream);
    check(!state.folder_open, "the folder is closed");
    const std::string text = folder_text(memory::visible_folder(scenario));
    check(read_failed ? text.starts_with(joined) : joined == text,
          "the lines joined are the folder text, or its start when a read failed");
    memory::finish();
    if (!read_failed) {
        check(read_with_plain_lines(scenario) == text,
              "the lines joined are the folder text, plain lines copied many at a time");
    }
    return 0;
}
