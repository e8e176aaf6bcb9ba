// Decoding a command's named arguments. A missing or ill-typed argument fails
// the call with ArgumentError, naming the command and the key; the command's
// body does not run.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace bridge {

struct ArgumentError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Args {
 public:
  Args(std::string command, nlohmann::ordered_json args) : command_(std::move(command)), args_(std::move(args)) {}

  bool boolean(const std::string& key) const;
  std::string string(const std::string& key) const;
  int32_t i32(const std::string& key) const;
  uint8_t u8(const std::string& key) const;
  uint64_t u64(const std::string& key) const;
  // A non-negative integer where more than 64 bits can hold means "as long as
  // possible" (a time limit): it gives the largest value instead of failing.
  uint64_t u64_saturating(const std::string& key) const;
  double number(const std::string& key) const;
  const nlohmann::ordered_json& object(const std::string& key) const;

 private:
  const nlohmann::ordered_json& require(const std::string& key, const char* expected) const;
  [[noreturn]] void fail(const std::string& key, const char* expected) const;
  std::string command_;
  nlohmann::ordered_json args_;  // a copy: callers may pass a temporary
};

}  // namespace bridge
