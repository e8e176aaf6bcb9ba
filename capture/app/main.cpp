// halcyra-capture: runs one capture, screenshot or keychain command and ends.
#include <csignal>

#include "app/command_table.h"
#include "app/parent_watch.h"
#include "app/run_command.h"
#include "halcyra/common/log.h"

int main(int argc, char** argv) {
  common::log::set_program("halcyra-capture");
  // A reader that goes away shows up as a failed write, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  helper::start_parent_watch();
  return helper::run_command(helper::parse_command(argc, argv));
}
