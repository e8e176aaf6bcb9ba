// Routes one call from the page to its command and sends back exactly one reply.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "bridge/command_table.h"

namespace bridge {

struct Reply {
  bool ok = false;
  Json value;  // the success value, or a string with the failure text
};

using Responder = std::function<void(const Reply&)>;
using Executor = std::function<void(std::function<void()>)>;

struct Executors {
  Executor async_pool;      // asynchronous commands
  Executor blocking_pool;   // helper runs
  Executor long_wait_pool;  // waits of minutes (sign-in)
};

// The failure text for a name that is not in the table.
std::string unknown_command_text(const std::string& name);

class Dispatcher {
 public:
  Dispatcher(const CommandTable& table, Executors executors) : table_(table), executors_(std::move(executors)) {}

  // Called on the event-loop thread. Sync commands run inline; the others are
  // handed to their pool. `respond` runs once, from whichever thread finished
  // the command, unless the command never replies.
  void dispatch(const std::string& name, const Json& args, Responder respond) const;

 private:
  const CommandTable& table_;
  Executors executors_;
};

}  // namespace bridge
