/*
 * Turns one service process's output into log lines and ready reports. start_stdout_reader runs
 * read_service_output on a detached thread, which cuts the byte stream into lines and passes each
 * to handle_line. That hands the text after the ready prefix to the service if the generation is
 * still accepted, and writes the line to the log either way. The shared active_readers count lets
 * others wait until no reader is running.
 */
#include "sidecar/stdout_reader.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <thread>

#include "halcyra/common/best_effort.h"
#include "halcyra/common/thread_name.h"
#include "halcyra/common/utf8.h"
#include "sidecar/service_log.h"

namespace sidecar {
namespace {

void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t w = ::write(fd, data.data(), data.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // a full disk must not stop the reader
    data.remove_prefix(static_cast<size_t>(w));
  }
}

void handle_line(Service& service, int log_fd, std::string_view line, uint32_t generation) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string_view prefix = kReadyPrefix;
  // A stale generation only loses its say about readiness; its line is still logged below.
  if (line.starts_with(prefix) && service.accepts_ready_from(generation))
    service.apply_ready(line.substr(prefix.size()));
  if (log_fd >= 0) {
    // Output that is not valid UTF-8 is logged with replacement characters;
    // dropping the stream there would lose the rest of the service's output.
    std::string text = common::utf8_lossy(line);
    text.push_back('\n');
    write_all(log_fd, text);
  }
}

}  // namespace

void read_service_output(Service& service, int fd, const std::filesystem::path& log_path, uint32_t generation) {
  int log_fd = open_service_log(log_path);
  std::string pending;
  char buffer[8192];
  for (;;) {
    ssize_t r = ::read(fd, buffer, sizeof buffer);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    pending.append(buffer, static_cast<size_t>(r));
    size_t start = 0;
    // With "ab\ncd" pending, this handles "ab" and leaves start at 3; the erase then keeps "cd"
    // until a later read completes it.
    for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
      handle_line(service, log_fd, std::string_view(pending).substr(start, nl - start), generation);
    pending.erase(0, start);
  }
  // The stream may end without a final newline; what is left still counts as a line.
  if (!pending.empty()) handle_line(service, log_fd, pending, generation);
  ::close(fd);
  if (log_fd >= 0) ::close(log_fd);
}

void start_stdout_reader(std::shared_ptr<Service> service, int fd, std::filesystem::path log_path,
                         uint32_t generation) {
  // Counted before the thread exists, so a waiter cannot see zero while a reader is about to run.
  service->active_readers.fetch_add(1);
  try {
    std::thread([service, fd, log_path = std::move(log_path), generation] {
      common::name_this_thread("audio-stdout");
      read_service_output(*service, fd, log_path, generation);
      service->active_readers.fetch_sub(1);
    }).detach();
  } catch (...) {
    common::log::error("audio-service",
                       "could not read the service's output; only its ready file can report it ready: " +
                           common::current_exception_reason());
    // No thread took over the descriptor, so the count and the descriptor are both given back
    // here.
    service->active_readers.fetch_sub(1);
    ::close(fd);
  }
}

}  // namespace sidecar
