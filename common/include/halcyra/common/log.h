// One log for every program: "<program>[<component>] <level>: <message>" on
// standard error, one line per call, written whole even when threads race.
//
// Never pass tokens, keys, credentials or transcript text: the log is read by
// people filing support requests and may be attached to them.
#pragma once

#include <string>
#include <string_view>

namespace common::log {

enum class Level { debug, info, warning, error };

// Names the program in every line ("HalcyraGlass", "halcyra-capture",
// "audio-service"). Call once at start; before that lines carry "halcyra".
void set_program(std::string_view program);

// Lines below this level are dropped (default: info; HALCYRA_LOG_LEVEL=debug
// in the environment lowers it at start).
void set_threshold(Level level);

void write(Level level, std::string_view component, std::string_view message);

inline void debug(std::string_view component, std::string_view message) { write(Level::debug, component, message); }
inline void info(std::string_view component, std::string_view message) { write(Level::info, component, message); }
inline void warning(std::string_view component, std::string_view message) { write(Level::warning, component, message); }
inline void error(std::string_view component, std::string_view message) { write(Level::error, component, message); }

// The text a line would have; for tests and for sinks other than stderr.
std::string format_line(std::string_view program, Level level, std::string_view component, std::string_view message);

}  // namespace common::log
