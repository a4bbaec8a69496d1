// The in-memory platform. Every call checks that the program uses it as the
// interface promises (the handles it was given, the directory it opened), and
// a file system call fails when the scenario says it is the one to fail.
#include "fuzz/memory_platform.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "fuzz/pop_files.hpp"
#include "naming/pop_file_name.hpp"
#include "tests/support/fake_platform.hpp"
#include "tests/support/pop_names.hpp"

// The program allocates nothing, so AddressSanitizer's quarantine of freed
// blocks guards only the harness; at its default 256 MiB, recycling it took
// half of each run. One MiB still catches a use soon after a free.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=1";
}

namespace memory {

State state;

namespace {

constexpr FileHandle FOLDER_HANDLE = 3;
constexpr FileHandle DIRECTORY_HANDLE = 4;
constexpr FileHandle FIRST_FILE_HANDLE = 100;
constexpr char PLANTED_TEXT[] = "a file that stood in the directory before the run\n";

std::size_t little_endian(const std::uint8_t* bytes, int count)
{
    std::size_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// Counts the call; true, with the operation's own error, when it is the one
// to fail. name is the file it would strike, where that is known.
bool fails_now(Operation operation, SystemError& error, const std::string& name = "")
{
    const int call = ++state.calls[operation];
    const bool fails =
        (operation == state.scenario->failing_operation && call == state.scenario->failing_call) ||
        (operation == REMOVE && state.scenario->removals_refused);
    if (fails) {
        state.failures.push_back(Failure{operation, name});
        error = injected_error(operation);
    }
    return fails;
}

// The moment a file changes is a moment the power may go: every name
// survives it, even one the directory was not flushed for, but of the bytes
// only those flushed. A file under a POP file name must hold a whole message,
// the next one in order.
void check_power_cut(std::size_t index)
{
    File& file = state.files[index];
    if (file.planted || !is_pop_file_name(file.name)) {
        return;
    }
    if (file.pop_order < 0) {
        file.pop_order = static_cast<int>(state.pop_files.size());
        state.pop_files.push_back(index);
    }
    const std::vector<std::string_view>& messages = *state.whole_messages;
    const auto order = static_cast<std::size_t>(file.pop_order);
    check(order < messages.size() && file.written == messages[order] &&
              file.durable == file.written.size(),
          "at any moment, a file under a POP file name holds the next whole message, "
          "all of it on stable storage");
}

bool fails_now(Operation operation)
{
    SystemError ignored = 0;
    return fails_now(operation, ignored);
}

std::size_t file_index(FileHandle handle)
{
    check(handle >= FIRST_FILE_HANDLE &&
              static_cast<std::size_t>(handle - FIRST_FILE_HANDLE) < state.files.size(),
          "a file handle is one the platform gave");
    return static_cast<std::size_t>(handle - FIRST_FILE_HANDLE);
}

// The file a pending file stands for, checked against what the program holds.
std::size_t pending_index(const PendingFile& pending, const char* temporary_name)
{
    const std::size_t index = file_index(pending.handle);
    const File& file = state.files[index];
    check(!file.planted && !file.removed && file.pop_order < 0,
          "a pending file is neither named nor removed yet");
    check(pending.state != PENDING_NONE, "only a pending file is named or removed");
    check((pending.state != PENDING_TEMPORARY_CLOSED) == file.open,
          "a pending file is open as the platform left it");
    check((pending.state != PENDING_UNNAMED) == !file.name.empty() &&
              (file.name.empty() || file.name == temporary_name),
          "a pending file is named by the temporary name it was made under");
    return index;
}

std::size_t open_file_index(FileHandle handle)
{
    const std::size_t index = file_index(handle);
    check(state.files[index].open, "only an open pending file is written or flushed");
    return index;
}

void check_directory(const Directory& directory)
{
    check(state.directory_open && directory.handle == DIRECTORY_HANDLE,
          "files are made and named in the directory the run opened");
}

bool open_memory_folder(const char* path, FileHandle& file, std::uint64_t& size, SystemError& error)
{
    check(std::strcmp(path, FOLDER_PATH) == 0 && !state.folder_open,
          "the folder argument is opened, once");
    if (fails_now(OPEN_FOR_READING, error)) {
        return false;
    }
    state.folder_open = true;
    file = FOLDER_HANDLE;
    size = state.scenario->folder_size_known ? state.scenario->folder.size() : 0U;
    return true;
}

ReadOutcome read_memory_folder(FileHandle file, char* buffer, std::size_t capacity,
                               std::size_t& count, SystemError& error)
{
    check(file == FOLDER_HANDLE && state.folder_open && capacity > 0,
          "reads are from the open folder, into room");
    count = 0;
    if (fails_now(READ, error)) {
        return READ_FAILED;
    }
    const Scenario& scenario = *state.scenario;
    std::size_t give = std::min(capacity, scenario.readable - state.delivered);
    if (scenario.read_limit > 0) {
        const std::size_t varying =
            1 + static_cast<std::size_t>(state.calls[READ]) * 2654435761U % scenario.read_limit;
        give = std::min(give, varying);
    }
    if (give == 0) {
        if (scenario.folder_size_known && scenario.readable < scenario.folder.size()) {
            state.failures.push_back(Failure{READ, ""});  // cut short: the program can tell
        }
        return READ_END;
    }
    std::memcpy(buffer, scenario.folder.data() + state.delivered, give);
    state.delivered += give;
    count = give;
    return READ_DONE;
}

// A failed close has closed the file all the same, as on the systems.
bool close_memory_folder(FileHandle file)
{
    check(file == FOLDER_HANDLE && state.folder_open, "the open folder is closed");
    state.folder_open = false;
    return !fails_now(CLOSE);
}

bool open_memory_directory(const char* path, Directory& directory, SystemError& error)
{
    check(std::strcmp(path, DIRECTORY_PATH) == 0 && !state.directory_open,
          "the directory argument is opened, once");
    if (fails_now(OPEN_DIRECTORY, error)) {
        return false;
    }
    state.directory_open = true;
    directory = Directory{DIRECTORY_HANDLE, path};
    return true;
}

CreateOutcome create_memory_pending(const Directory& directory, const char* temporary_name,
                                    PendingFile& pending, SystemError& error)
{
    check_directory(directory);
    if (fails_now(CREATE_PENDING, error)) {
        return CREATE_FAILED;
    }
    std::string name;
    if (!state.scenario->unnamed_files) {
        name = temporary_name;
        if (state.directory.contains(name)) {
            return CREATE_EXISTS;
        }
    }
    const std::size_t index = state.files.size();
    state.files.push_back(File{.name = name, .open = true});
    if (!name.empty()) {
        state.directory.emplace(name, index);
    }
    pending = PendingFile{FIRST_FILE_HANDLE + static_cast<FileHandle>(index),
                          name.empty() ? PENDING_UNNAMED : PENDING_TEMPORARY_OPEN, 0};
    check_power_cut(index);
    return CREATE_DONE;
}

bool write_memory_pending(PendingFile& pending, const char* bytes, std::size_t count,
                          SystemError& error)
{
    const std::size_t index = open_file_index(pending.handle);
    const bool fails = fails_now(WRITE_ALL, error);
    // A full disk takes part of the bytes before it refuses the rest.
    state.files[index].written.append(bytes, fails ? count / 2 : count);
    check_power_cut(index);
    return !fails;
}

bool flush_memory(const PendingFile& pending, SystemError& error)
{
    const std::size_t index = open_file_index(pending.handle);
    if (fails_now(FLUSH, error)) {
        return false;
    }
    state.files[index].durable = state.files[index].written.size();
    check_power_cut(index);
    return true;
}

bool remove_memory_file(std::size_t index, SystemError& error);

// As on the systems, a file with a temporary name is closed first, then
// renamed; an unnamed file is closed once it has its name.
NameOutcome name_memory_pending(const Directory& directory, PendingFile& pending,
                                const char* temporary_name, const char* name, SystemError& error)
{
    check_directory(directory);
    const std::size_t index = pending_index(pending, temporary_name);
    File& file = state.files[index];
    if (pending.state != PENDING_UNNAMED) {
        file.open = false;
        pending.state = PENDING_TEMPORARY_CLOSED;
        std::string temporary = name;
        temporary.replace(POP_NAME_STEM_LENGTH, std::string::npos, TEMPORARY_NAME_EXTENSION);
        const auto holder = state.directory.find(temporary);
        check(holder != state.directory.end() &&
                  (holder->second == index || state.files[holder->second].held),
              "a file under a temporary name is named only while the run holds the "
              "temporary name of its new name");
    }
    if (fails_now(NAME_PENDING, error)) {
        return NAME_FAILED;
    }
    if (state.directory.contains(name)) {
        return NAME_EXISTS;
    }
    const std::string temporary = file.name;
    if (!temporary.empty()) {
        state.directory.erase(temporary);
    }
    file.name = name;
    file.name_durable = false;
    file.open = false;
    pending.state = PENDING_NONE;
    state.directory.emplace(name, index);
    check_power_cut(index);
    if (!temporary.empty() && state.scenario->names_by_link) {
        // Until it is removed, the ".TMP" name is a second name of the file.
        const std::size_t link = state.files.size();
        state.files.push_back(File{.name = temporary});
        state.directory.emplace(temporary, link);
        if (!remove_memory_file(link, error)) {
            return NAME_DONE_TEMPORARY_LEFT;
        }
    }
    return NAME_DONE;
}

// A removal that fails leaves the file as it stands. One that finds the file
// gone, as the systems answer it, has removed it.
bool remove_memory_file(std::size_t index, SystemError& error)
{
    File& file = state.files[index];
    file.open = false;
    if (!file.name.empty() && !state.scenario->temporaries_vanish &&
        fails_now(REMOVE, error, file.name)) {
        return false;
    }
    if (!file.name.empty()) {
        state.directory.erase(file.name);
    }
    file.removed = true;
    return true;
}

CreateOutcome hold_memory_name(const Directory& directory, const char* temporary_name,
                               SystemError& error)
{
    check_directory(directory);
    if (fails_now(HOLD_NAME, error, temporary_name)) {
        return CREATE_FAILED;
    }
    if (state.directory.contains(temporary_name)) {
        return CREATE_EXISTS;
    }
    state.directory.emplace(temporary_name, state.files.size());
    state.files.push_back(File{.name = temporary_name, .held = true});
    return CREATE_DONE;
}

bool release_memory_name(const Directory& directory, const char* temporary_name, SystemError& error)
{
    check_directory(directory);
    const auto entry = state.directory.find(temporary_name);
    check(entry != state.directory.end() && state.files[entry->second].held,
          "a name is released only by the run that holds it");
    return remove_memory_file(entry->second, error);
}

bool discard_memory_pending(const Directory& directory, PendingFile& pending,
                            const char* temporary_name, SystemError& error)
{
    check_directory(directory);
    if (pending.state == PENDING_NONE) {
        return true;
    }
    const std::size_t index = pending_index(pending, temporary_name);
    pending.state = PENDING_NONE;
    return remove_memory_file(index, error);
}

bool flush_memory_directory(const Directory& directory, SystemError& error)
{
    check_directory(directory);
    if (fails_now(FLUSH_DIRECTORY, error)) {
        return false;
    }
    for (const auto& entry : state.directory) {
        state.files[entry.second].name_durable = true;
    }
    return true;
}

void close_memory_directory(Directory& directory)
{
    if (directory.handle == NO_FILE) {
        return;
    }
    check_directory(directory);
    state.directory_open = false;
    directory.handle = NO_FILE;
}

const FileSystem memory_files = {
    .open_for_reading = open_memory_folder,
    .read = read_memory_folder,
    .close = close_memory_folder,
    .open_directory = open_memory_directory,
    .create_pending = create_memory_pending,
    .write_pending = write_memory_pending,
    .flush = flush_memory,
    .name_pending = name_memory_pending,
    .hold_name = hold_memory_name,
    .release_name = release_memory_name,
    .discard_pending = discard_memory_pending,
    .flush_directory = flush_memory_directory,
    .close_directory = close_memory_directory,
};

// The tests' clock, moved on by the scenario's drift at every reading as well
// as by every sleep.
void read_memory_clock(ClockReading& reading)
{
    fake::clock().read(reading);
    fake::clock_state.now_ms += state.scenario->clock_drift_ms;
}

void sleep_memory(std::uint32_t milliseconds)
{
    fake::clock().sleep_milliseconds(milliseconds);
}

const Clock memory_clock = {read_memory_clock, sleep_memory};

void write_memory_console(const char* text, std::size_t length)
{
    state.console.append(text, length);
}

const Console memory_console = {write_memory_console};

const char* memory_program_path(const char*)
{
    return "folder2pop";
}

// Each injected failure has its own words, so that a check can tell which
// one the run reports.
const char* describe_memory_error(SystemError error)
{
    static char words[32];
    std::snprintf(words, sizeof words, "injected failure %u", static_cast<unsigned>(error));
    return words;
}

const Platform memory_platform = {
    .clock = &memory_clock,
    .files = &memory_files,
    .tree = nullptr,  // one folder needs none of it
    .console = &memory_console,
    .program_path = memory_program_path,
    .describe_error = describe_memory_error,
};

// Puts a file under the name the clock gives this many tenths after the
// run's start, with the extension given.
void plant(int tenth, const char* extension)
{
    if (tenth < 0) {
        return;
    }
    ClockReading reading{};
    fake::clock_state.now_ms = tenth * 100;
    fake::clock().read(reading);
    fake::reset();
    char name[POP_FILE_NAME_LENGTH + 1];
    encode_pop_name_stem(reading, name);
    std::memcpy(name + POP_NAME_STEM_LENGTH, extension, sizeof POP_NAME_EXTENSION);
    state.directory.emplace(name, state.files.size());
    state.files.push_back(File{.name = name,
                               .written = PLANTED_TEXT,
                               .durable = sizeof PLANTED_TEXT - 1,
                               .name_durable = true,
                               .planted = true});
}

}  // namespace

void read_scenario(const std::uint8_t* data, std::size_t size, Scenario& scenario)
{
    std::uint8_t head[INPUT_HEADER_SIZE] = {};
    const std::size_t head_size = std::min(size, INPUT_HEADER_SIZE);
    std::memcpy(head, data, head_size);
    scenario.folder =
        std::string_view(reinterpret_cast<const char*>(data) + head_size, size - head_size);
    const std::uint8_t flags = head[0];
    scenario.unnamed_files = (flags & 1) != 0;
    scenario.planted_pop_tenth = (flags & 2) != 0 ? head[6] : -1;
    scenario.planted_temporary_tenth = (flags & 4) != 0 ? head[7] : -1;
    scenario.folder_size_known = (flags & 8) == 0;
    scenario.removals_refused = (flags & 32) != 0;
    scenario.names_by_link = (flags & 64) != 0;
    scenario.temporaries_vanish = (flags & 128) != 0;
    scenario.readable = (flags & 16) != 0
                            ? little_endian(head + 8, 3) % (scenario.folder.size() + 1)
                            : scenario.folder.size();
    scenario.failing_operation = static_cast<Operation>(head[1] % OPERATION_COUNT);
    scenario.failing_call = head[2] + 1;
    scenario.read_limit = little_endian(head + 3, 2);
    scenario.clock_drift_ms = head[5];
}

std::string_view visible_folder(const Scenario& scenario)
{
    return scenario.folder_size_known ? scenario.folder
                                      : scenario.folder.substr(0, scenario.readable);
}

void start(const Scenario& scenario, const std::vector<std::string_view>& whole_messages)
{
    fake::reset();
    state = State{};
    state.scenario = &scenario;
    state.whole_messages = &whole_messages;
    plant(scenario.planted_pop_tenth, POP_NAME_EXTENSION);
    plant(scenario.planted_temporary_tenth, TEMPORARY_NAME_EXTENSION);
}

void finish()
{
    state = State{};
    fake::reset();
}

const Platform& platform()
{
    return memory_platform;
}

}  // namespace memory
