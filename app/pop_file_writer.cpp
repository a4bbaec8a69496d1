// POP file output. Every write, the flush and the naming are checked, so a
// full disk ends the run instead of leaving a short file behind.
#include "app/pop_file_writer.hpp"

#include <cstring>

namespace {

bool write_out_buffer(PopFile& pop)
{
    if (pop.used > 0 && !pop.failed) {
        pop.failed = !pop.files->write_pending(pop.file, pop.buffer, pop.used, pop.error);
    }
    pop.used = 0;
    return !pop.failed;
}

bool has_stem_of(const PopFileName& temporary_name, const PopFileName& name)
{
    return std::memcmp(temporary_name.text, name.text, POP_NAME_STEM_LENGTH) == 0;
}

}  // namespace

CreateOutcome start_pop_file(PopFile& pop, const FileSystem& files, const Directory& directory,
                             const PopFileName& name)
{
    pop.files = &files;
    pop.directory = &directory;
    make_temporary_name(name, pop.temporary_name);
    pop.left_behind = PopFileName{};
    pop.failed = false;
    pop.error = 0;
    pop.used = 0;
    return files.create_pending(directory, pop.temporary_name.text, pop.file);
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
    return write_out_buffer(pop) && pop.files->flush(pop.file, pop.error);
}

// Some systems can only look at a name before renaming onto it. A file under
// a temporary name therefore goes under a POP file name only while the run
// holds that name's temporary name, as every run does: no two runs are ever
// between the look and the rename for one name. The file's own temporary
// name holds its first name; a later one is held for the moment of naming.
NameOutcome name_pop_file(PopFile& pop, const PopFileName& name)
{
    PopFileName held{};
    const bool must_hold =
        pop.file.state != PENDING_UNNAMED && !has_stem_of(pop.temporary_name, name);
    if (must_hold) {
        make_temporary_name(name, held);
        switch (pop.files->hold_name(*pop.directory, held.text, pop.error)) {
        case CREATE_DONE:
            break;
        case CREATE_EXISTS:
            return NAME_EXISTS;
        case CREATE_FAILED:
            return NAME_FAILED;
        }
    }
    NameOutcome outcome = pop.files->name_pending(*pop.directory, pop.file, pop.temporary_name.text,
                                                  name.text, pop.error);
    if (outcome == NAME_DONE_TEMPORARY_LEFT) {
        pop.left_behind = pop.temporary_name;
    }
    if (must_hold && !pop.files->release_name(*pop.directory, held.text, pop.error)) {
        pop.left_behind = held;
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
    // The failure that made the file go keeps its reason, unless the removal
    // fails too: then the file left behind is what the run reports.
    SystemError error = 0;
    if (!pop.files->discard_pending(*pop.directory, pop.file, pop.temporary_name.text, error)) {
        pop.left_behind = pop.temporary_name;
        pop.error = error;
    }
}
