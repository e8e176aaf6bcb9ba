#include "capture/helper_command.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>

#include "halcyra/common/process.h"
#include "halcyra/common/utf8.h"

namespace capture_helper {
namespace {

// A helper that ends before reading all its input must not take the shell
// down with SIGPIPE: block it on this thread for the run and drop it after.
class SigpipeBlocked {
 public:
  SigpipeBlocked() {
    sigset_t set = pipe_set();
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~SigpipeBlocked() {
    sigset_t set = pipe_set();
    timespec zero{};
    if (!sigismember(&previous_, SIGPIPE))
      while (sigtimedwait(&set, nullptr, &zero) > 0) {
      }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeBlocked(const SigpipeBlocked&) = delete;
  SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

 private:
  static sigset_t pipe_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
  }
  sigset_t previous_{};
};

}  // namespace

std::string trim_white_space(std::string_view text) {
  const char* space = " \t\n\r\f\v";
  const size_t begin = text.find_first_not_of(space);
  if (begin == std::string_view::npos) return {};
  const size_t end = text.find_last_not_of(space);
  return std::string(text.substr(begin, end - begin + 1));
}

std::filesystem::path helper_path(platform::Paths& paths) {
  std::filesystem::path resources;
  try {
    resources = paths.resource_dir();
  } catch (const std::exception& error) {
    throw HelperError(error.what());
  }
  std::error_code ignored;
  std::filesystem::path helper = std::filesystem::absolute(resources / "macos" / "halcyra-capture", ignored);
  if (helper.empty() || !std::filesystem::is_regular_file(helper, ignored)) throw HelperError(kHelperMissing);
  return helper;
}

std::string timed_out_text(std::chrono::milliseconds limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  if (seconds >= 1)
    return "The macOS helper did not finish within " + std::to_string(seconds) +
           (seconds == 1 ? " second." : " seconds.");
  return "The macOS helper did not finish within " + std::to_string(limit.count()) + " milliseconds.";
}

std::string helper_command(platform::Paths& paths, std::string_view word, std::optional<std::string_view> input,
                           std::chrono::milliseconds time_limit) {
  const std::filesystem::path helper = helper_path(paths);
  common::RunResult result;
  {
    SigpipeBlocked guard;
    try {
      result = common::run_and_capture({helper.string(), std::string(word)}, input.value_or(std::string_view{}),
                                       std::nullopt, time_limit);
    } catch (const common::RunError& error) {
      throw HelperError(error.code().message());
    } catch (const std::system_error& error) {
      throw HelperError(kCouldNotStart + error.code().message());
    }
  }
  if (result.timed_out) throw HelperError(timed_out_text(time_limit));
  if (result.status.success()) return std::move(result.out);
  throw HelperError(trim_white_space(common::utf8_lossy(result.err)));
}

}  // namespace capture_helper
