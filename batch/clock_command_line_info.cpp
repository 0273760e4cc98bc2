/*
 * Passes each command-line parameter to the batch parser, which fills the process-wide options.
 */
#include "batch/clock_command_line_info.h"

#include "batch/batch_options.h"

using namespace win;

void ClockCommandLineInfo::ParseParam(const char* pszParam, BOOL, BOOL) {
    // Arguments apply in order, so a later one overwrites shared fields: "restore setvolt=" ends
    // with batchMode false.
    ParseBatchArgument(pszParam, g_batchOptions);
}
