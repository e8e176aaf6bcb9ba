#include "bridge/dispatcher.h"

#include <exception>

namespace bridge {

std::string unknown_command_text(const std::string& name) { return "command " + name + " not found"; }

namespace {

Reply run(const Command& command, const Json& args) {
  try {
    return Reply{true, command.handler(args)};
  } catch (const std::exception& e) {
    return Reply{false, Json(e.what())};
  } catch (...) {
    return Reply{false, Json("unknown error")};
  }
}

}  // namespace

void Dispatcher::dispatch(const std::string& name, const Json& args, Responder respond) const {
  const Command* command = table_.find(name);
  if (command == nullptr) {
    respond(Reply{false, Json(unknown_command_text(name))});
    return;
  }
  if (command->kind == Kind::sync) {
    Reply reply = run(*command, args);
    if (command->replies) respond(reply);
    return;
  }
  const Executor& pool = command->kind == Kind::async      ? executors_.async_pool
                         : command->kind == Kind::blocking ? executors_.blocking_pool
                                                           : executors_.long_wait_pool;
  pool([command, args, respond = std::move(respond)] {
    Reply reply = run(*command, args);
    if (command->replies) respond(reply);
  });
}

}  // namespace bridge
