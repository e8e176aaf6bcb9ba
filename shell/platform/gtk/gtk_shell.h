// The program: builds the overlay from its configuration and runs the loop.
#pragma once

namespace gtk_shell {

// Never returns normally: the process ends through shutdown_and_exit or
// after the loop exits.
[[noreturn]] void run(int argc, char** argv);

}  // namespace gtk_shell
