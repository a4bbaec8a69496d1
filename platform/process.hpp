// What the process needs in place before a run begins.
#ifndef FOLDER2POP_PLATFORM_PROCESS_HPP
#define FOLDER2POP_PLATFORM_PROCESS_HPP

// Makes sure that no file of the run can take the place of a standard stream
// the program was started without, and that the console can neither stop nor
// change a run: a closed pipe on standard error or a file-size limit shows
// as a failed write, not as a signal that ends the process.
void prepare_process();

#endif
