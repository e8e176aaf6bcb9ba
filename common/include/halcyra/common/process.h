// Child processes: explicit argument vectors and environments, never a shell.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace common {

// Where one of the child's standard streams goes.
struct Stdio {
  enum class Kind { inherit, null, pipe, append_file };
  Kind kind = Kind::inherit;
  std::string path;  // for append_file

  static Stdio inherit() { return {Kind::inherit, {}}; }
  static Stdio null() { return {Kind::null, {}}; }
  static Stdio pipe() { return {Kind::pipe, {}}; }
  static Stdio append_to(std::string file) { return {Kind::append_file, std::move(file)}; }
};

struct SpawnOptions {
  std::vector<std::string> argv;                // argv[0] is the program path
  std::optional<std::vector<std::string>> env;  // "KEY=value" entries; nullopt inherits ours
  Stdio in = Stdio::inherit();
  Stdio out = Stdio::inherit();
  Stdio err = Stdio::inherit();
  bool search_path = false;  // look argv[0] up through PATH
  std::string cwd;           // working directory; empty keeps ours
};

struct ExitStatus {
  bool exited = false;  // ended through exit(); otherwise killed by `signal`
  int code = 0;
  int signal = 0;
  bool success() const { return exited && code == 0; }
};

// A started child. Pipe ends the parent keeps are -1 unless that stream was Stdio::pipe().
// The destructor closes the parent's pipe ends but does not wait: call wait() or kill_and_wait().
class Child {
 public:
  Child() = default;
  Child(pid_t pid, int in_fd, int out_fd, int err_fd);
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }
  int stdin_fd() const { return in_fd_; }
  int stdout_fd() const { return out_fd_; }
  int stderr_fd() const { return err_fd_; }
  void close_stdin();
  // Hands a pipe end over to the caller, who then owns it.
  int release_stdout();

  // Blocks until the child ends; reaps it.
  ExitStatus wait();
  // Reaps the child if it has ended.
  std::optional<ExitStatus> try_wait();
  void kill(int signal);
  ExitStatus kill_and_wait();
  bool reaped() const { return reaped_; }

 private:
  void close_fds();
  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  bool reaped_ = false;
  ExitStatus status_;
};

// Starts a child. Throws std::system_error carrying the system's text
// (for example "No such file or directory") when it cannot be started.
Child spawn(const SpawnOptions& options);

// Starts a child that nobody waits for; a background thread reaps it.
void spawn_detached(const SpawnOptions& options);

struct RunResult {
  ExitStatus status;
  std::string out;
  std::string err;
  bool timed_out = false;  // the time limit passed: the child was killed and reaped
};

// A child that was started but could not be fed, read or waited for; the
// system's text, as opposed to std::system_error from a start that failed.
struct RunError : std::system_error {
  using std::system_error::system_error;
};

// Runs a child to completion with all three streams piped: writes `input`,
// closes its standard input, collects both outputs and reaps it. A child
// still running after `time_limit` is killed (SIGKILL) and reaped, and the
// result says so. Throws std::system_error when the child cannot be started
// and RunError when it cannot be waited for.
RunResult run_and_capture(std::vector<std::string> argv, std::string_view input,
                          std::optional<std::vector<std::string>> env = std::nullopt,
                          std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

// The current environment as "KEY=value" entries.
std::vector<std::string> current_environment();

}  // namespace common
