#include "bridge/args.h"

#include <cmath>
#include <limits>

namespace bridge {

void Args::fail(const std::string& key, const char* expected) const {
  throw ArgumentError("invalid args `" + key + "` for command `" + command_ + "`: " + expected);
}

const nlohmann::ordered_json& Args::require(const std::string& key, const char* expected) const {
  if (!args_.is_object() || !args_.contains(key)) {
    throw ArgumentError("invalid args `" + key + "` for command `" + command_ + "`: command " + command_ +
                        " missing required key " + key);
  }
  const auto& value = args_.at(key);
  if (value.is_null()) fail(key, expected);
  return value;
}

bool Args::boolean(const std::string& key) const {
  const auto& v = require(key, "expected a boolean");
  if (!v.is_boolean()) fail(key, "expected a boolean");
  return v.get<bool>();
}

std::string Args::string(const std::string& key) const {
  const auto& v = require(key, "expected a string");
  if (!v.is_string()) fail(key, "expected a string");
  return v.get<std::string>();
}

namespace {
// Integers arrive as JSON numbers; a number with a fraction is not an integer.
bool integral(const nlohmann::ordered_json& v) {
  if (v.is_number_integer()) return true;
  if (!v.is_number_float()) return false;
  double d = v.get<double>();
  return std::isfinite(d) && std::floor(d) == d;
}

template <typename T>
bool in_range(const nlohmann::ordered_json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<T>::max());
  if (v.is_number_integer()) {
    int64_t i = v.get<int64_t>();
    if constexpr (std::is_unsigned_v<T>)
      return i >= 0 && static_cast<uint64_t>(i) <= std::numeric_limits<T>::max();
    else
      return i >= std::numeric_limits<T>::min() && i <= std::numeric_limits<T>::max();
  }
  // Compared against 2^digits, which a double holds exactly: the largest
  // value of a 64-bit type rounds up to 2^64 as a double and would let 2^64
  // through, a conversion with undefined behaviour.
  double d = v.get<double>();
  const double limit = std::ldexp(1.0, std::numeric_limits<T>::digits);
  return d >= static_cast<double>(std::numeric_limits<T>::min()) && d < limit;
}

template <typename T>
T as_integer(const nlohmann::ordered_json& v) {
  if (v.is_number_float()) return static_cast<T>(v.get<double>());
  if (v.is_number_unsigned()) return static_cast<T>(v.get<uint64_t>());
  return static_cast<T>(v.get<int64_t>());
}
}  // namespace

int32_t Args::i32(const std::string& key) const {
  const auto& v = require(key, "expected a 32-bit integer");
  if (!integral(v) || !in_range<int32_t>(v)) fail(key, "expected a 32-bit integer");
  return as_integer<int32_t>(v);
}

uint8_t Args::u8(const std::string& key) const {
  const auto& v = require(key, "expected an integer from 0 to 255");
  if (!integral(v) || !in_range<uint8_t>(v)) fail(key, "expected an integer from 0 to 255");
  return as_integer<uint8_t>(v);
}

uint64_t Args::u64(const std::string& key) const {
  const auto& v = require(key, "expected a non-negative integer");
  if (!integral(v) || !in_range<uint64_t>(v)) fail(key, "expected a non-negative integer");
  return as_integer<uint64_t>(v);
}

uint64_t Args::u64_saturating(const std::string& key) const {
  const auto& v = require(key, "expected a non-negative integer");
  if (!integral(v) || (v.is_number_integer() && !v.is_number_unsigned() && v.get<int64_t>() < 0) ||
      (v.is_number_float() && v.get<double>() < 0))
    fail(key, "expected a non-negative integer");
  if (!in_range<uint64_t>(v)) return std::numeric_limits<uint64_t>::max();
  return as_integer<uint64_t>(v);
}

double Args::number(const std::string& key) const {
  const auto& v = require(key, "expected a number");
  if (!v.is_number()) fail(key, "expected a number");
  return v.get<double>();
}

const nlohmann::ordered_json& Args::object(const std::string& key) const {
  const auto& v = require(key, "expected an object");
  if (!v.is_object()) fail(key, "expected an object");
  return v;
}

}  // namespace bridge
