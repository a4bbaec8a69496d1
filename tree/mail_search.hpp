// The search of the POP directory for mail, before a run writes anything: a
// POP directory that holds a mail folder or a folder's summary file is most
// likely a mail directory, given with the arguments swapped.
//
// - A mail folder is a regular file in which the conversion would find a
//   message: a separator line, found as the conversion finds it. It is read
//   through, or up to its first separator line.
// - A summary file is a regular file whose name ends ".msf" or ".snm", in
//   capitals or not; it is known by its name and never read.
// - A file named as the conversion names its files, a POP file or a ".TMP"
//   file, is never looked at, let alone read: a POP directory of 20,000 POP
//   files is only listed.
// - The staging directory at the top is not looked into; no link is
//   followed; a FIFO or a device is never opened.
// - Whatever cannot be read, or looked at, fails the search: the run cannot
//   tell what it holds.
#ifndef FOLDER2POP_TREE_MAIL_SEARCH_HPP
#define FOLDER2POP_TREE_MAIL_SEARCH_HPP

#include "platform/files.hpp"
#include "platform/tree.hpp"
#include "tree/tree_walk.hpp"

enum MailSearchOutcome {
    MAIL_NOT_FOUND,
    MAIL_FOUND,          // path: the first mail folder or summary file, in the walk's order
    MAIL_SEARCH_FAILED,  // path: what could not be read or looked at; error: why (0: no
                         // reason, as for a file cut short or a path too long)
};

struct MailSearch {
    const char* path;  // in the walk, or in the search's own storage
    SystemError error;
};

// Searches the directory, whose path is at most MAX_TREE_TOP_LENGTH bytes,
// with the walk given. The tree's calls look and list; the files' open,
// read and close each file searched, which must be opened as a regular
// file only.
MailSearchOutcome search_for_mail(TreeWalk& walk, const TreeSystem& tree, const FileSystem& files,
                                  const char* pop_directory, MailSearch& found);

#endif
