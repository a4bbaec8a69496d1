// How folder2pop-tree shows a path on the console: byte for byte, unless a
// byte of it would act on the terminal or make the line read otherwise, as a
// line end or an escape sequence in a file's name would.
#ifndef FOLDER2POP_TREE_SHOWN_PATH_HPP
#define FOLDER2POP_TREE_SHOWN_PATH_HPP

#include "platform/console.hpp"

// Writes the path on the console. A path that holds a control character (a
// byte 0x01 to 0x1F or 0x7F, or a C1 control in UTF-8: 0xC2, then 0x80 to
// 0x9F), a '"' or a '\' is written whole between double quotes, each of
// those as a C escape: \t, \n, \r, \" and \\, any other byte of them as
// three octal digits (ESC as \033, the C1 control CSI as \302\233). Every
// other path, UTF-8 or not, is written as it is. Where '\' separates names
// (Windows), it is one of a path's separators, never part of a name: it
// alone does not quote the path, and only within quotes is it written \\.
void write_shown_path(const Console& console, const char* path, bool backslash_separates);

#endif
