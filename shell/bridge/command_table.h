// The shell's named commands: what the page may call and how each one runs.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace bridge {

// Objects keep their members in insertion order: records such as ServiceInfo
// and CaptureStatus have a fixed member order the page relies on.
using Json = nlohmann::ordered_json;

// Sync commands run on the event-loop thread and must finish quickly; async
// ones run on the worker pool and may wait briefly on channels or the loop.
// Blocking ones (helper runs, each with a time limit) run on the blocking
// pool, so they never starve the workers. Long waits (the sign-in wait, up
// to minutes) have a pool of their own, so hung helpers cannot keep a
// sign-in from being heard, nor a sign-in wait the helper runs.
enum class Kind { sync, async, blocking, long_wait };

// A command body takes the call's argument object and returns the success
// value (Json() for null). It reports failure by throwing: the exception's
// what() text is the failure text the page receives.
using Handler = std::function<Json(const Json& args)>;

struct Command {
  Kind kind = Kind::sync;
  Handler handler;
  // Commands such as close_app end the process and never reply.
  bool replies = true;
};

class CommandTable {
 public:
  // Adds a command. Registering a name twice is a programming error (throws std::logic_error).
  void add(const std::string& name, Kind kind, Handler handler, bool replies = true);
  // Exact, case-sensitive lookup. Returns nullptr for an unknown name.
  const Command* find(const std::string& name) const;
  size_t size() const { return commands_.size(); }

 private:
  std::map<std::string, Command> commands_;
};

}  // namespace bridge
