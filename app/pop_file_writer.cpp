// POP file output. Every write, the flush and the naming are checked, so a
// full disk ends the run instead of leaving a short file behind.
#include "app/pop_file_writer.hpp"

#include <cstring>

namespace {

// Keeps the first failure of the file: what goes wrong while it is undone
// does not hide why it had to be.
void note_failure(PopFile& pop, const PopFileName& name, SystemError error)
{
    if (pop.failed_name.text[0] == '\0') {
        pop.failed_name = name;
        pop.error = error;
    }
}

// A ".TMP" name now stands in the directory for the run. It gives false when
// the list is full: the name could not be reported if it were left, so the
// caller fails its file. A run holds at most two names at once, and stops at
// the first it cannot remove, so the list never fills: should it, the run
// fails rather than leave a file it would not name.
bool take_name(PopFile& pop, const PopFileName& name)
{
    if (pop.taken_count == MAX_TAKEN_NAMES) {
        return false;
    }
    pop.taken[pop.taken_count++] = name;
    return true;
}

// A name of the run's is gone from the directory; one the run never took
// (an unnamed file has none) changes nothing.
void give_up_name(PopFile& pop, const PopFileName& name)
{
    for (std::size_t i = 0; i < pop.taken_count; ++i) {
        if (std::strcmp(pop.taken[i].text, name.text) == 0) {
            for (std::size_t j = i + 1; j < pop.taken_count; ++j) {
                pop.taken[j - 1] = pop.taken[j];
            }
            --pop.taken_count;
            return;
        }
    }
}

bool write_out_buffer(PopFile& pop)
{
    if (pop.used > 0 && !pop.failed) {
        SystemError error = 0;
        pop.failed = !pop.files->write_pending(pop.file, pop.buffer, pop.used, error);
        if (pop.failed) {
            note_failure(pop, pop.name, error);
        }
    }
    pop.used = 0;
    return !pop.failed;
}

bool has_stem_of(const PopFileName& temporary_name, const PopFileName& name)
{
    return std::memcmp(temporary_name.text, name.text, POP_NAME_STEM_LENGTH) == 0;
}

// Removes a ".TMP" file the run made to hold a name. It gives false when the
// file is still there.
bool release_held_name(PopFile& pop, const PopFileName& held)
{
    SystemError error = 0;
    if (!pop.files->release_name(*pop.directory, held.text, error)) {
        note_failure(pop, held, error);
        return false;
    }
    give_up_name(pop, held);
    return true;
}

}  // namespace

void prepare_pop_files(PopFile& pop, const FileSystem& files, const Directory& directory)
{
    pop.files = &files;
    pop.directory = &directory;
    pop.file.state = PENDING_NONE;
    pop.taken_count = 0;
}

CreateOutcome start_pop_file(PopFile& pop, const PopFileName& name)
{
    pop.name = name;
    make_temporary_name(name, pop.temporary_name);
    pop.failed_name = PopFileName{};
    pop.failed = false;
    pop.error = 0;
    pop.used = 0;
    SystemError error = 0;
    const CreateOutcome outcome =
        pop.files->create_pending(*pop.directory, pop.temporary_name.text, pop.file, error);
    if (outcome == CREATE_FAILED) {
        note_failure(pop, name, error);
    } else if (outcome == CREATE_DONE && pop.file.state != PENDING_UNNAMED &&
               !take_name(pop, pop.temporary_name)) {
        // No system call failed: there is no reason to show.
        note_failure(pop, pop.temporary_name, 0);
        pop.failed = true;
    }
    return outcome;
}

// The buffer goes out only when full, so every write but a file's last is
// 64 KiB at a page-aligned offset: the system never has to zero and refill a
// part-written page.
bool write_pop_file(PopFile& pop, const char* bytes, std::size_t count)
{
    while (count > 0 && !pop.failed) {
        const std::size_t room = POP_WRITE_BUFFER_SIZE - pop.used;
        const std::size_t taken = count < room ? count : room;
        std::memcpy(pop.buffer + pop.used, bytes, taken);
        bytes += taken;
        count -= taken;
        pop_file_filled(pop, taken);
    }
    return !pop.failed;
}

char* pop_file_space(PopFile& pop, std::size_t& room)
{
    room = POP_WRITE_BUFFER_SIZE - pop.used;
    return pop.buffer + pop.used;
}

bool pop_file_filled(PopFile& pop, std::size_t count)
{
    pop.used += count;
    if (pop.used == POP_WRITE_BUFFER_SIZE) {
        write_out_buffer(pop);
    }
    return !pop.failed;
}

bool complete_pop_file(PopFile& pop)
{
    if (!write_out_buffer(pop)) {
        return false;
    }
    SystemError error = 0;
    if (!pop.files->flush(pop.file, error)) {
        note_failure(pop, pop.name, error);
        return false;
    }
    return true;
}

// Some systems can only look at a name before renaming onto it. A file under
// a temporary name therefore goes under a POP file name only while the run
// holds that name's temporary name, as every run does: no two runs are ever
// between the look and the rename for one name. The file's own temporary
// name holds its first name; a later one is held for the moment of naming.
NameOutcome name_pop_file(PopFile& pop, const PopFileName& name)
{
    pop.name = name;
    const bool must_hold =
        pop.file.state != PENDING_UNNAMED && !has_stem_of(pop.temporary_name, name);
    PopFileName held{};
    SystemError error = 0;
    if (must_hold) {
        make_temporary_name(name, held);
        switch (pop.files->hold_name(*pop.directory, held.text, error)) {
        case CREATE_DONE:
            if (!take_name(pop, held)) {
                note_failure(pop, held, 0);
                release_held_name(pop, held);
                return NAME_FAILED;
            }
            break;
        case CREATE_EXISTS:
            return NAME_EXISTS;
        case CREATE_FAILED:
            note_failure(pop, held, error);
            return NAME_FAILED;
        }
    }
    NameOutcome outcome = pop.files->name_pending(*pop.directory, pop.file, pop.temporary_name.text,
                                                  name.text, error);
    switch (outcome) {
    case NAME_DONE:
        give_up_name(pop, pop.temporary_name);
        break;
    case NAME_DONE_TEMPORARY_LEFT:
        note_failure(pop, pop.temporary_name, error);
        break;
    case NAME_FAILED:
        note_failure(pop, name, error);
        break;
    case NAME_EXISTS:
        break;
    }
    if (must_hold && !release_held_name(pop, held)) {
        outcome = outcome == NAME_DONE     ? NAME_DONE_TEMPORARY_LEFT
                  : outcome == NAME_EXISTS ? NAME_FAILED
                                           : outcome;
    }
    return outcome;
}

void discard_pop_file(PopFile& pop)
{
    if (!pop_file_is_pending(pop)) {
        return;
    }
    SystemError error = 0;
    if (pop.files->discard_pending(*pop.directory, pop.file, pop.temporary_name.text, error)) {
        give_up_name(pop, pop.temporary_name);
    } else {
        note_failure(pop, pop.temporary_name, error);
    }
}
