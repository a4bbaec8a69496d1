// The staging directory.
#include "tree/staging.hpp"

#include <cstring>

#include "naming/pop_file_name.hpp"

const char STAGING_MARK_TEXT[] =
    "This directory is folder2pop-tree's: each mail folder is converted in it\n"
    "before its POP directory is put in place. A run removes it when it ends by\n"
    "itself; a run started again after a stop removes what is in it.\n";

namespace {

constexpr std::size_t MARK_LENGTH = sizeof STAGING_MARK_TEXT - 1;

// The directory, "/" and the name, as far as they fit: a name found in the
// staging directory may be longer than any the run makes, and is only shown.
void join(char (&path)[PATH_BUFFER_SIZE], const char* directory, const char* name)
{
    std::size_t length = std::strlen(directory);
    std::memcpy(path, directory, length);
    path[length++] = '/';
    const std::size_t name_length = std::strlen(name);
    const std::size_t kept =
        name_length < sizeof path - 1 - length ? name_length : sizeof path - 1 - length;
    std::memcpy(path + length, name, kept);
    path[length + kept] = '\0';
}

StagingOutcome fail(Staging& staging, const char* path, SystemError error)
{
    std::strcpy(staging.failed_path, path);
    staging.error = error;
    return STAGING_FAILED;
}

StagingOutcome foreign(Staging& staging, const char* path)
{
    std::strcpy(staging.failed_path, path);
    staging.error = 0;
    return STAGING_FOREIGN;
}

// A look at the working directory for any file the conversion did not make,
// then the removal of those it did: nothing is removed where something not
// the conversion's stands.
struct Clearing {
    Staging* staging;
    bool removing;
    bool foreign;
    bool removed_all;
};

bool clear_name(void* context, const char* name)
{
    Clearing& clearing = *static_cast<Clearing*>(context);
    Staging& staging = *clearing.staging;
    char path[PATH_BUFFER_SIZE];
    join(path, staging.work, name);
    if (!clearing.removing) {
        if (!is_pop_or_temporary_name(name)) {
            foreign(staging, path);
            clearing.foreign = true;
            return false;
        }
        return true;
    }
    SystemError error = 0;
    if (!staging.tree->remove_file(path, error)) {
        fail(staging, path, error);
        clearing.removed_all = false;
        return false;
    }
    return true;
}

// Whatever stands in the staging directory must be the mark or, when the
// mark was found there, the working directory.
struct Survey {
    Staging* staging;
    bool work_allowed;
    bool foreign;
};

bool survey_name(void* context, const char* name)
{
    Survey& survey = *static_cast<Survey*>(context);
    const bool allowed = std::strcmp(name, STAGING_MARK_NAME) == 0 ||
                         (survey.work_allowed && (std::strcmp(name, WORK_NAME) == 0 ||
                                                  std::strcmp(name, PROBE_NAME) == 0));
    if (!allowed) {
        char path[PATH_BUFFER_SIZE];
        join(path, survey.staging->path, name);
        foreign(*survey.staging, path);
        survey.foreign = true;
        return false;
    }
    return true;
}

// How runs share the staging directory, and why no two of them can meet so
// that either stops, or leaves anything behind:
//
// - A run is in the directory once it holds the lock on the file that stands
//   under the mark's name and, the lock taken, has seen that this file still
//   stands there (TreeSystem::lock and lock_made look again). The mark is
//   made exclusively, and only the run that holds its lock removes it, while
//   it holds it: from then on no other run can lock it, nor make another, and
//   the run is alone in the directory until it removes its mark.
// - A run that ends removes the working directory, then its mark, still
//   locked, then lets go of the lock, then removes the directory. A run that
//   starts meanwhile cannot reach the mark that went; one that had opened it
//   before then locks a file that no longer stands under the name, and starts
//   again. The directory, found or made, may go while a run makes its mark
//   in it: the mark is not made, the directory is seen gone, and the run
//   starts again. A run whose mark comes into the directory first keeps it:
//   the ending run's removal of the directory fails, it finds that mark, and
//   leaves the directory to that run, which removes it when it ends in turn.
//   Should that mark go again before it is found, the removal is tried anew.
// - A run refused on its way in removes its mark, if it made it (still
//   locked, so no run was in), and then the directory, if it made it and no
//   other run's mark has come into it meanwhile. A directory and a mark that
//   it found are another run's, and stay.
// - Starting again is bounded: each time is owed to another run that removed
//   the directory or the mark meanwhile. A run that runs out of tries is
//   refused as when another run holds the lock.
// One run that is refused for a reason of its own (a full disk), after it
// made its mark in the directory that an ending run left to it, leaves that
// directory as it found it, empty, for the next run to take over.
constexpr int STAGING_TRIES = 8;

LookOutcome look(const Staging& staging, const char* path)
{
    EntryKind kind = ENTRY_OTHER;
    FileIdentity identity{};
    SystemError error = 0;
    return staging.tree->look_at(path, false, kind, identity, error);
}

// The mark could not be locked: another run holds it, it went meanwhile (the
// run starts again), or the file system takes no locks or refused.
StagingOutcome not_locked(Staging& staging, LockOutcome locked, SystemError error, bool& again)
{
    switch (locked) {
    case LOCK_DONE:
    case LOCK_FAILED:
        break;
    case LOCK_HELD:
        std::strcpy(staging.failed_path, staging.path);
        staging.error = 0;
        return STAGING_HELD;
    case LOCK_GONE:
        again = true;
        break;
    case LOCK_UNSUPPORTED:
        fail(staging, staging.mark, error);
        return STAGING_NO_LOCKS;
    }
    return fail(staging, staging.mark, error);
}

// Takes the mark: made new, or found as a run left it.
StagingOutcome take_mark(Staging& staging, bool& again)
{
    const TreeSystem& tree = *staging.tree;
    SystemError error = 0;
    FileHandle file = NO_FILE;
    const CreateOutcome made = tree.create_marker(staging.mark, file, error);
    if (made == CREATE_FAILED) {
        if (look(staging, staging.path) == LOOK_NOTHING) {
            staging.made_directory = false;
            again = true;
        }
        return fail(staging, staging.mark, error);
    }
    if (made == CREATE_DONE) {
        // Locked before a byte is written: a run that finds the mark empty
        // or cut short meanwhile finds it locked too.
        staging.lock = file;
        staging.made_mark = true;
        const LockOutcome locked = tree.lock_made(staging.mark, file, error);
        if (locked == LOCK_DONE) {
            if (!tree.write_marker(file, STAGING_MARK_TEXT, MARK_LENGTH, error)) {
                return fail(staging, staging.mark, error);
            }
            return STAGING_READY;
        }
        if (locked == LOCK_HELD || locked == LOCK_GONE) {
            // Another run locked the new mark first: the mark and the
            // directory are that run's.
            staging.made_mark = false;
            staging.made_directory = false;
        }
        return not_locked(staging, locked, error, again);
    }
    // The directory is the run's whose mark stands in it.
    staging.made_directory = false;
    char text[MARK_LENGTH + 1];
    std::size_t count = 0;
    if (!tree.read_marker(staging.mark, text, sizeof text, count, error)) {
        again = look(staging, staging.mark) == LOOK_NOTHING;
        return fail(staging, staging.mark, error);
    }
    // A mark cut short, down to nothing, is what a run killed, or a power
    // cut, while the mark was written leaves: this program's too.
    if (count > MARK_LENGTH || std::memcmp(text, STAGING_MARK_TEXT, count) != 0) {
        return foreign(staging, staging.mark);
    }
    // Read before it is locked: POSIX ends a process's lock when it closes
    // any descriptor of the file.
    const LockOutcome locked = tree.lock(staging.mark, file, error);
    if (locked != LOCK_DONE) {
        return not_locked(staging, locked, error, again);
    }
    staging.lock = file;
    return STAGING_READY;
}

// One way into the staging directory, from its making on; again tells that
// another run removed the directory or the mark meanwhile.
StagingOutcome enter_staging(Staging& staging, bool& again)
{
    const TreeSystem& tree = *staging.tree;
    SystemError error = 0;
    const CreateOutcome made = tree.make_directory(staging.path, error);
    if (made == CREATE_FAILED) {
        return fail(staging, staging.path, error);
    }
    if (made == CREATE_EXISTS) {
        EntryKind kind = ENTRY_OTHER;
        FileIdentity identity{};
        switch (tree.look_at(staging.path, false, kind, identity, error)) {
        case LOOK_DONE:
            break;
        case LOOK_NOTHING:
            // Removed by a run that ended since.
            again = true;
            return fail(staging, staging.path, error);
        case LOOK_FAILED:
            return fail(staging, staging.path, error);
        }
        if (kind != ENTRY_DIRECTORY) {
            return foreign(staging, staging.path);
        }
    }
    staging.made_directory = made == CREATE_DONE;
    StagingOutcome outcome = take_mark(staging, again);
    // A directory found was left by a run, or made by someone else: the
    // survey tells. One found without its mark was left by a run stopped
    // before it marked it, or by one that ended meanwhile, and is empty.
    if (outcome == STAGING_READY && made == CREATE_EXISTS) {
        Survey survey{&staging, !staging.made_mark, false};
        if (!tree.list_directory(staging.path, survey_name, &survey, error)) {
            outcome = fail(staging, staging.path, error);
        } else if (survey.foreign) {
            outcome = STAGING_FOREIGN;
        }
    }
    if (outcome == STAGING_READY) {
        outcome = clear_work(staging);
    }
    // A probe is only ever left empty, by a run killed between its making and
    // its removal.
    if (outcome == STAGING_READY && !tree.remove_directory(staging.probe, error)) {
        outcome = fail(staging, staging.probe, error);
    }
    return outcome;
}

// Undoes a way in that did not end in the directory: the mark goes while
// the run still holds it, then the directory, if this run made them.
void give_back(Staging& staging)
{
    const TreeSystem& tree = *staging.tree;
    SystemError error = 0;
    if (staging.made_mark) {
        tree.remove_file(staging.mark, error);
    }
    abandon_staging(staging);
    // Where another run's mark came in since, the directory is that run's,
    // and stays.
    if (staging.made_directory) {
        tree.remove_directory(staging.path, error);
    }
    staging.made_mark = false;
    staging.made_directory = false;
}

}  // namespace

StagingOutcome open_staging(Staging& staging, const TreeSystem& tree, const char* pop_directory)
{
    staging.tree = &tree;
    staging.lock = NO_FILE;
    staging.failed_path[0] = '\0';
    staging.error = 0;
    join(staging.path, pop_directory, STAGING_NAME);
    join(staging.mark, staging.path, STAGING_MARK_NAME);
    join(staging.work, staging.path, WORK_NAME);
    join(staging.probe, staging.path, PROBE_NAME);
    for (int tries = 0; tries < STAGING_TRIES; ++tries) {
        staging.made_directory = false;
        staging.made_mark = false;
        bool again = false;
        const StagingOutcome outcome = enter_staging(staging, again);
        if (outcome != STAGING_READY) {
            give_back(staging);
        }
        if (!again) {
            return outcome;
        }
    }
    std::strcpy(staging.failed_path, staging.path);
    staging.error = 0;
    return STAGING_HELD;
}

bool probe_staging(Staging& staging)
{
    const TreeSystem& tree = *staging.tree;
    SystemError error = 0;
    return tree.make_directory(staging.probe, error) == CREATE_DONE &&
           tree.remove_directory(staging.probe, error);
}

StagingOutcome clear_work(Staging& staging)
{
    const TreeSystem& tree = *staging.tree;
    SystemError error = 0;
    EntryKind kind = ENTRY_OTHER;
    FileIdentity identity{};
    switch (tree.look_at(staging.work, false, kind, identity, error)) {
    case LOOK_DONE:
        break;
    case LOOK_NOTHING:
        return STAGING_READY;
    case LOOK_FAILED:
        return fail(staging, staging.work, error);
    }
    if (kind != ENTRY_DIRECTORY) {
        return foreign(staging, staging.work);
    }
    for (int pass = 0; pass < 2; ++pass) {
        const bool removing = pass == 1;
        Clearing clearing{&staging, removing, false, true};
        if (!tree.list_directory(staging.work, clear_name, &clearing, error)) {
            return fail(staging, staging.work, error);
        }
        if (clearing.foreign) {
            return STAGING_FOREIGN;
        }
        if (!clearing.removed_all) {
            return STAGING_FAILED;
        }
    }
    if (!tree.remove_directory(staging.work, error)) {
        return fail(staging, staging.work, error);
    }
    return STAGING_READY;
}

bool close_staging(Staging& staging)
{
    const TreeSystem& tree = *staging.tree;
    SystemError error = 0;
    bool closed = clear_work(staging) == STAGING_READY;
    // The mark goes while the run still holds it: no other run can lock it
    // before it is gone.
    if (closed && !tree.remove_file(staging.mark, error)) {
        fail(staging, staging.mark, error);
        closed = false;
    }
    // The lock goes with the mark, before the directory: a file system
    // through FUSE may keep a file removed while it is open under a hidden
    // name in the directory until it is closed.
    abandon_staging(staging);
    if (!closed) {
        return false;
    }
    for (int tries = 0; tries < STAGING_TRIES; ++tries) {
        if (tree.remove_directory(staging.path, error)) {
            return true;
        }
        // A run that started meanwhile made its mark in the directory: it is
        // that run's now (see how runs share the directory, above).
        if (look(staging, staging.mark) == LOOK_DONE) {
            return true;
        }
    }
    fail(staging, staging.path, error);
    return false;
}

void abandon_staging(Staging& staging)
{
    if (staging.lock != NO_FILE) {
        staging.tree->unlock(staging.lock);
        staging.lock = NO_FILE;
    }
}
