// POP file output. Every write, the flush and the naming are checked, so a
// full disk ends the run instead of leaving a short file behind.
#include "app/pop_file_writer.hpp"

#include <cstring>

namespace {

bool write_out_buffer(PopFile& pop)
{
    if (pop.used > 0 && !pop.failed) {
        pop.failed = !pop.files->write_pending(pop.file, pop.buffer, pop.used);
    }
    pop.used = 0;
    return !pop.failed;
}

}  // namespace

CreateOutcome start_pop_file(PopFile& pop, const FileSystem& files,
                             const Directory& directory, const PopFileName& name)
{
    pop.files = &files;
    pop.directory = &directory;
    make_temporary_name(name, pop.temporary_name);
    pop.failed = false;
    pop.used = 0;
    const CreateOutcome outcome =
        files.create_pending(directory, pop.temporary_name.text, pop.file);
    pop.is_pending = outcome == CREATE_DONE;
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
    return write_out_buffer(pop) && pop.files->flush(pop.file.handle);
}

NameOutcome name_pop_file(PopFile& pop, const PopFileName& name)
{
    const NameOutcome outcome = pop.files->name_pending(*pop.directory, pop.file,
                                                        pop.temporary_name.text, name.text);
    if (outcome == NAME_DONE) {
        pop.is_pending = false;
    }
    return outcome;
}

void discard_pop_file(PopFile& pop)
{
    if (pop.is_pending) {
        pop.files->discard_pending(*pop.directory, pop.file, pop.temporary_name.text);
        pop.is_pending = false;
    }
}
