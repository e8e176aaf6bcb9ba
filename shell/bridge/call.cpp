#include "bridge/call.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace bridge {
namespace {

std::string_view skip_space(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  return s;
}

bool consume(std::string_view& s, std::string_view token) {
  s = skip_space(s);
  if (!s.starts_with(token)) return false;
  s.remove_prefix(token.size());
  return true;
}

// The bridge object writes the id first ({"id":12,...}), so it can be read
// from a message whose remainder JSON cannot carry (nlohmann refuses a lone
// UTF-16 surrogate escape, for one).
std::optional<double> leading_id(std::string_view text) {
  if (!consume(text, "{") || !consume(text, "\"id\"") || !consume(text, ":")) return std::nullopt;
  text = skip_space(text);
  std::string number;
  while (!text.empty() && (std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.' ||
                           text.front() == '-' || text.front() == '+' || text.front() == 'e' || text.front() == 'E')) {
    number.push_back(text.front());
    text.remove_prefix(1);
  }
  if (number.empty()) return std::nullopt;
  char* end = nullptr;
  const double id = std::strtod(number.c_str(), &end);
  if (end != number.c_str() + number.size() || !std::isfinite(id)) return std::nullopt;
  text = skip_space(text);
  if (text.empty() || (text.front() != ',' && text.front() != '}')) return std::nullopt;
  return id;
}

}  // namespace

std::variant<Call, BadCall> parse_call(std::string_view text) {
  Json call = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (call.is_discarded()) return BadCall{leading_id(text), kNotJsonText};
  if (!call.is_object() || !call.contains("id") || !call["id"].is_number()) return BadCall{std::nullopt, kNoIdText};
  const double id = call["id"].get<double>();
  if (!call.contains("cmd") || !call["cmd"].is_string()) return BadCall{id, kNoCommandText};
  Call out{id, call["cmd"].get<std::string>(), Json::object()};
  if (call.contains("args")) out.args = std::move(call["args"]);
  return out;
}

}  // namespace bridge
