#include "bridge/command_table.h"

#include <stdexcept>

namespace bridge {

void CommandTable::add(const std::string& name, Kind kind, Handler handler, bool replies) {
  auto [it, inserted] = commands_.emplace(name, Command{kind, std::move(handler), replies});
  if (!inserted) throw std::logic_error("command registered twice: " + name);
}

const Command* CommandTable::find(const std::string& name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

}  // namespace bridge
