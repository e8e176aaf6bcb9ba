/*
 * Starts children with posix_spawn and hands each back as a move-only Child that owns the parent's
 * pipe ends and remembers the exit status once reaped. spawn() turns each Stdio choice into a file
 * action, closes its own copies of the child's ends and keeps the others. run_and_capture() builds
 * on it with a single poll loop that feeds input and collects both outputs under an optional
 * deadline, then reaps the child.
 */
#include "halcyra/common/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace common {
namespace {

[[noreturn]] void throw_errno(int err) { throw std::system_error(err, std::generic_category()); }

struct Pipe {
  int read = -1;
  int write = -1;
};

Pipe make_pipe() {
  int fds[2];
  // Close-on-exec keeps these descriptors out of every program started; the child gets its stream
  // through dup2, whose copy does not carry the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw_errno(errno);
  return {fds[0], fds[1]};
}

// Resetting to -1 makes a second call harmless, so clean-up paths may overlap.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

ExitStatus decode_status(int raw) {
  ExitStatus s;
  if (WIFEXITED(raw)) {
    s.exited = true;
    s.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    s.signal = WTERMSIG(raw);
  }
  return s;
}

// The pointers borrow from `items`, which must outlive the result unchanged. The closing null is
// the end marker that exec-style calls expect.
std::vector<char*> c_strings(const std::vector<std::string>& items) {
  std::vector<char*> out;
  out.reserve(items.size() + 1);
  for (const auto& item : items) out.push_back(const_cast<char*>(item.c_str()));
  out.push_back(nullptr);
  return out;
}

// Sets up one child stream. `parent_end` receives the end the parent keeps.
void plan_stream(posix_spawn_file_actions_t& actions, const Stdio& stdio, int target, bool child_reads,
                 std::vector<int>& child_ends, int& parent_end) {
  switch (stdio.kind) {
    case Stdio::Kind::inherit:
      return;
    case Stdio::Kind::null:
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null", child_reads ? O_RDONLY : O_WRONLY, 0);
      return;
    case Stdio::Kind::append_file:
      posix_spawn_file_actions_addopen(&actions, target, stdio.path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      return;
    case Stdio::Kind::pipe: {
      Pipe p = make_pipe();
      int child_end = child_reads ? p.read : p.write;
      parent_end = child_reads ? p.write : p.read;
      // Remembered so that spawn() can close the parent's copy after the start, or when planning a
      // later stream fails.
      child_ends.push_back(child_end);
      posix_spawn_file_actions_adddup2(&actions, child_end, target);
      return;
    }
  }
}

}  // namespace

Child::Child(pid_t pid, int in_fd, int out_fd, int err_fd)
    : pid_(pid), in_fd_(in_fd), out_fd_(out_fd), err_fd_(err_fd) {}

Child::Child(Child&& other) noexcept { *this = std::move(other); }

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // Pipe ends held so far are closed first, but a child held so far is not waited for. The
    // source is left with pid -1, so its destructor and kill() do nothing.
    close_fds();
    pid_ = std::exchange(other.pid_, -1);
    in_fd_ = std::exchange(other.in_fd_, -1);
    out_fd_ = std::exchange(other.out_fd_, -1);
    err_fd_ = std::exchange(other.err_fd_, -1);
    reaped_ = std::exchange(other.reaped_, false);
    status_ = other.status_;
  }
  return *this;
}

Child::~Child() { close_fds(); }

void Child::close_fds() {
  close_fd(in_fd_);
  close_fd(out_fd_);
  close_fd(err_fd_);
}

void Child::close_stdin() { close_fd(in_fd_); }

int Child::release_stdout() { return std::exchange(out_fd_, -1); }

ExitStatus Child::wait() {
  // A second waitpid() on a reaped child would fail, or hit an unrelated child that got the same
  // pid, so the stored status is returned instead. A Child without a process answers with the
  // default status.
  if (reaped_ || pid_ <= 0) return status_;
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0) {
    if (errno != EINTR) throw_errno(errno);
  }
  reaped_ = true;
  status_ = decode_status(raw);
  return status_;
}

std::optional<ExitStatus> Child::try_wait() {
  if (reaped_) return status_;
  if (pid_ <= 0) return std::nullopt;
  int raw = 0;
  pid_t r = ::waitpid(pid_, &raw, WNOHANG);
  // With WNOHANG, 0 means the child exists but has not ended yet.
  if (r == 0) return std::nullopt;
  if (r < 0) throw_errno(errno);
  reaped_ = true;
  status_ = decode_status(raw);
  return status_;
}

void Child::kill(int signal) {
  // Once the child is reaped the system may give its pid to another process, so no signal is sent
  // from then on.
  if (!reaped_ && pid_ > 0) ::kill(pid_, signal);
}

ExitStatus Child::kill_and_wait() {
  kill(SIGKILL);
  return wait();
}

Child spawn(const SpawnOptions& options) {
  if (options.argv.empty()) throw_errno(EINVAL);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::vector<int> child_ends;
  int in_fd = -1, out_fd = -1, err_fd = -1;
  auto cleanup = [&] {
    posix_spawn_file_actions_destroy(&actions);
    for (int& fd : child_ends) close_fd(fd);
  };
  try {
    plan_stream(actions, options.in, STDIN_FILENO, true, child_ends, in_fd);
    plan_stream(actions, options.out, STDOUT_FILENO, false, child_ends, out_fd);
    plan_stream(actions, options.err, STDERR_FILENO, false, child_ends, err_fd);
  } catch (...) {
    cleanup();
    close_fd(in_fd);
    close_fd(out_fd);
    close_fd(err_fd);
    throw;
  }

  // File actions run in the order added, so a relative append_file path is resolved against our
  // directory, not against `cwd`.
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal handling and an empty mask, whatever ours are.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  auto argv = c_strings(options.argv);
  std::vector<char*> envp;
  if (options.env) envp = c_strings(*options.env);
  char** env = options.env ? envp.data() : environ;

  pid_t pid = -1;
  int rc = options.search_path ? ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), env)
                               : ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), env);
  posix_spawnattr_destroy(&attr);
  // The parent must drop its copies of the child's ends: while it held a write end itself, reading
  // the child's output would never reach end of file.
  cleanup();
  // posix_spawn returns the error number directly instead of setting errno.
  if (rc != 0) {
    close_fd(in_fd);
    close_fd(out_fd);
    close_fd(err_fd);
    throw_errno(rc);
  }
  return Child(pid, in_fd, out_fd, err_fd);
}

void spawn_detached(const SpawnOptions& options) {
  Child child = spawn(options);
  // The thread takes over the Child, so its wait() reaps the process and no zombie stays behind.
  std::thread([c = std::move(child)]() mutable { c.wait(); }).detach();
}

RunResult run_and_capture(std::vector<std::string> argv, std::string_view input,
                          std::optional<std::vector<std::string>> env,
                          std::optional<std::chrono::milliseconds> time_limit) {
  SpawnOptions options;
  options.argv = std::move(argv);
  options.env = std::move(env);
  options.in = Stdio::pipe();
  options.out = Stdio::pipe();
  options.err = Stdio::pipe();
  Child child = spawn(options);

  // Feed standard input and drain both outputs together, so that a child
  // that writes a lot before reading cannot dead-lock against us.
  RunResult result;
  using Clock = std::chrono::steady_clock;
  const std::optional<Clock::time_point> deadline =
      time_limit ? std::optional(Clock::now() + *time_limit) : std::nullopt;
  // Ends the child on every way out of the loop below that is not its own end.
  auto abandon = [&](int err) {
    child.kill_and_wait();
    throw RunError(err, std::generic_category());
  };
  // POLLOUT promises only some room in the pipe. A blocking write of a larger input would stall
  // here while the child waits for its output to be read.
  int in_fd = child.stdin_fd();
  ::fcntl(in_fd, F_SETFL, ::fcntl(in_fd, F_GETFL) | O_NONBLOCK);
  size_t written = 0;
  // Closing at once gives the child end of file; with nothing to write, the loop has no reason to
  // poll this stream.
  if (input.empty()) child.close_stdin();
  bool out_open = true, err_open = true;
  char buf[65536];
  // Runs until both outputs have ended and standard input is closed, so output still buffered in
  // the pipes is collected even if the child has already exited.
  while (out_open || err_open || child.stdin_fd() >= 0) {
    pollfd fds[3];
    int n = 0;
    int out_i = -1, err_i = -1, in_i = -1;
    if (out_open) {
      fds[n] = {child.stdout_fd(), POLLIN, 0};
      out_i = n++;
    }
    if (err_open) {
      fds[n] = {child.stderr_fd(), POLLIN, 0};
      err_i = n++;
    }
    if (child.stdin_fd() >= 0) {
      fds[n] = {child.stdin_fd(), POLLOUT, 0};
      in_i = n++;
    }
    int timeout_ms = -1;
    if (deadline) {
      // Rounded up so that a remainder of 0.4 ms counts as 1 ms and not as an expired limit.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left.count() <= 0) {
        child.kill_and_wait();
        result.timed_out = true;
        // The child is already reaped, so this returns the stored status. Output read so far stays
        // in the result.
        result.status = child.wait();
        return result;
      }
      // The cap keeps the value within int; waking early merely recomputes the rest. A limit of
      // 150 s polls for about 60, 60 and 30 s.
      timeout_ms = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 60'000));
    }
    const int ready = ::poll(fds, n, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      abandon(errno);
    }
    if (ready == 0) continue;
    auto drain = [&](int index, int fd, std::string& into, bool& open) {
      // POLLHUP can arrive without POLLIN when the writer is gone; the read then returns 0 and
      // ends the stream. One read per wake-up cannot block, as poll() has just reported the
      // descriptor ready.
      if (index < 0 || !(fds[index].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t r = ::read(fd, buf, sizeof buf);
      if (r > 0)
        into.append(buf, static_cast<size_t>(r));
      else if (r == 0 || errno != EINTR)
        open = false;
    };
    drain(out_i, child.stdout_fd(), result.out, out_open);
    drain(err_i, child.stderr_fd(), result.err, err_open);
    if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t w = ::write(child.stdin_fd(), input.data() + written, input.size() - written);
      if (w > 0) written += static_cast<size_t>(w);
      // A full pipe or an interrupted call is retried on the next round. Other errors, such as
      // EPIPE from a child that stopped reading, drop the remaining input without failing the run.
      if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) child.close_stdin();
    }
  }
  try {
    result.status = child.wait();
  } catch (const std::system_error& error) {
    // Rethrown as RunError so that callers can tell it from a failed start, which leaves spawn()
    // as a plain std::system_error.
    throw RunError(error.code());
  }
  return result;
}

std::vector<std::string> current_environment() {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  return out;
}

}  // namespace common
