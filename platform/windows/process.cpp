// The Windows process before a run: nothing to prepare. A standard handle the
// program was started without stays empty and is never handed to a file, and
// there are no signals for a closed pipe or a file-size limit.
#include "platform/process.hpp"

void prepare_process()
{
}
