// One POP file being written: made in the destination directory where no one
// can take it for a whole message, filled through a buffer of our own, put on
// stable storage, and only then given its name; or removed.
//
// The naming rule lives here: a file under a ".TMP" name is renamed onto
// "X.POP" only while the run holds "X.TMP". Its own ".TMP" holds its first
// name; for any later name the run takes that name's ".TMP" first, and
// removes it once the file is named. So the ".TMP" names a run holds at any
// moment are at most two, and the writer keeps them in a list: a name leaves
// the list when its file is renamed or removed, and whatever is still in it
// when the run ends was left behind, and is reported by its path. A name
// that would not fit in the list fails its file, with that name and no
// reason, and the file goes.
#ifndef FOLDER2POP_APP_POP_FILE_WRITER_HPP
#define FOLDER2POP_APP_POP_FILE_WRITER_HPP

#include <cstddef>

#include "naming/pop_file_name.hpp"
#include "platform/files.hpp"

constexpr std::size_t POP_WRITE_BUFFER_SIZE = 64 * 1024;

// The file's own ".TMP" and the one held for a later name.
constexpr std::size_t MAX_TAKEN_NAMES = 2;

// The caller owns the storage; nothing is allocated. Its file's state says
// what is left to undo.
struct PopFile {
    const FileSystem* files;
    const Directory* directory;
    PopFileName name;            // the POP file name the file is to get
    PopFileName temporary_name;  // where the system cannot leave the file unnamed
    PendingFile file;
    // Every ".TMP" name of the run that stands in the directory, in the order
    // taken. It outlives each file: a name that could not be removed stays.
    PopFileName taken[MAX_TAKEN_NAMES];
    std::size_t taken_count;
    bool failed;  // a write failed, or its name could not be listed: the file goes
    // The first failure since the file was started: the name of the file it
    // struck (the POP file's, or a ".TMP" name's) and the system's reason.
    // Whatever goes wrong while the file is undone after it keeps these.
    PopFileName failed_name;
    SystemError error;
    std::size_t used;
    char buffer[POP_WRITE_BUFFER_SIZE];
};

// Readies the storage for a run whose files go into the directory: nothing
// pending, nothing taken. The directory may be opened later.
void prepare_pop_files(PopFile& pop, const FileSystem& files, const Directory& directory);

// Whether the file is made, and neither named nor removed yet.
inline bool pop_file_is_pending(const PopFile& pop)
{
    return pop.file.state != PENDING_NONE;
}

// Makes the file for the message that is to have the given name. It gives
// CREATE_EXISTS when that name's temporary name is taken, by another run say.
// A file whose temporary name would not fit in the list is made failed: its
// first write or its completion fails.
CreateOutcome start_pop_file(PopFile& pop, const PopFileName& name);

// Appends bytes. It gives false once any write to the file has failed.
bool write_pop_file(PopFile& pop, const char* bytes, std::size_t count);

// Gives the free part of the buffer, room bytes from the result on, where the
// caller may copy bytes itself; pop_file_filled then takes them.
char* pop_file_space(PopFile& pop, std::size_t& room);

// Takes count bytes the caller put at pop_file_space. It gives false once any
// write to the file has failed.
bool pop_file_filled(PopFile& pop, std::size_t count);

// Writes out what is buffered and puts the file on stable storage. It gives
// false if any write or the flush failed.
bool complete_pop_file(PopFile& pop);

// Gives a completed file its name, never replacing what stands under it. With
// NAME_EXISTS the name, or its temporary name, was taken meanwhile, and the
// file is still pending; with NAME_DONE_TEMPORARY_LEFT the file has its name,
// but a ".TMP" name of the run's could not be removed. NAME_FAILED also comes
// when a name held for the naming would not fit in the list.
NameOutcome name_pop_file(PopFile& pop, const PopFileName& name);

// Removes a pending file, if any, so that no incomplete file is left. A
// temporary name that cannot be removed stays in the list of taken names.
void discard_pop_file(PopFile& pop);

#endif
