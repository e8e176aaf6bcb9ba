/*
 * Filters by level without locking, then formats and writes under one mutex, which also guards the
 * program name. State lives in function-local statics, so logging works even from another file's
 * static initialisers.
 */
#include "halcyra/common/log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace common::log {
namespace {

std::mutex& line_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& program_name() {
  static std::string name = "halcyra";
  return name;
}

Level initial_threshold() {
  const char* value = std::getenv("HALCYRA_LOG_LEVEL");
  if (value != nullptr && std::string_view(value) == "debug") return Level::debug;
  return Level::info;
}

// The environment is consulted once, on first use; a later set_threshold() overrides it.
std::atomic<Level>& threshold() {
  static std::atomic<Level> level = initial_threshold();
  return level;
}

std::string_view level_name(Level level) {
  switch (level) {
    case Level::debug:
      return "debug";
    case Level::info:
      return "info";
    case Level::warning:
      return "warning";
    case Level::error:
      return "error";
  }
  return "info";
}

}  // namespace

void set_program(std::string_view program) {
  std::lock_guard lock(line_mutex());
  program_name() = std::string(program);
}

void set_threshold(Level level) { threshold().store(level); }

std::string format_line(std::string_view program, Level level, std::string_view component, std::string_view message) {
  std::string line;
  // The 16 covers the fixed parts: brackets, space, colon, space, newline and the longest level
  // name make 2 + 1 + 2 + 1 + 7 = 13.
  line.reserve(program.size() + component.size() + message.size() + 16);
  line.append(program);
  if (!component.empty()) line.append("[").append(component).append("]");
  line.append(" ").append(level_name(level)).append(": ").append(message);
  line.push_back('\n');
  return line;
}

void write(Level level, std::string_view component, std::string_view message) {
  // Relies on the enumerators being declared in rising severity.
  if (level < threshold().load()) return;
  std::lock_guard lock(line_mutex());
  std::string line = format_line(program_name(), level, component, message);
  std::fwrite(line.data(), 1, line.size(), stderr);
  // Flushed while the lock is held, so lines stay whole and in order even if stderr is buffered.
  std::fflush(stderr);
}

}  // namespace common::log
