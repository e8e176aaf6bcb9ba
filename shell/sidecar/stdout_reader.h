// The reader of one audio-service process's standard output: every line goes
// to the service log; a ready line counts only while that process is still
// the latest start attempt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "halcyra/common/ready_record.h"
#include "sidecar/service.h"

namespace sidecar {

inline constexpr const char* kReadyPrefix = common::kReadyPrefix;

// Reads `fd` to its end, then closes it. `generation` is the start attempt
// the process belongs to.
void read_service_output(Service& service, int fd, const std::filesystem::path& log_path, uint32_t generation);

// The same on a detached thread "audio-service-stdout", which keeps `service`
// alive until the stream ends. A failure to start the thread is ignored.
void start_stdout_reader(std::shared_ptr<Service> service, int fd, std::filesystem::path log_path, uint32_t generation);

}  // namespace sidecar
