// Carries out one command and gives the process exit status: 0 done, 1 failed
// (the description and a line feed on standard error), 2 audio interrupted.
#pragma once

#include "app/command_table.h"

namespace helper {

int run_command(Command command);

}  // namespace helper
