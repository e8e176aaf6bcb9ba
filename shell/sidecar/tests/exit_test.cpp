/*
 * Runs the probe program once for each way of leaving the shell and checks that the service it
 * reported is gone and was started just once.
 */
#include <gtest/gtest.h>

#include "halcyra/common/process.h"
#include "harness.h"

namespace sidecar::testing {
namespace {

TEST(ShellExit, EveryWayOutLeavesNoServiceRunningAndStartsNoOther) {
  for (const char* way : {"shutdown_and_exit", "stop_for_exit"}) {
    Tree tree;
    fs::path starts = tree.frozen().parent_path() / "starts";
    // exec lets sleep keep the script's process id, so the id the probe prints is that of the
    // long-running process.
    write_service(tree.frozen(),
                  "echo started >> \"$(dirname \"$0\")/starts\"\n"
                  "echo 'HALCYRA_READY " +
                      kReadyJson + "'\nexec sleep 600\n");
    auto result = common::run_and_capture({SIDECAR_EXIT_PROBE, tree.root.string(), way}, "");
    ASSERT_TRUE(result.status.success()) << way << ": " << result.err;
    pid_t service_pid = std::stoi(result.out);
    ASSERT_GT(service_pid, 0);
    EXPECT_FALSE(process_alive(service_pid)) << way;
    // Leaves time for a wrongly restarted service to add a second line to the starts file.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(read_file(starts), "started\n") << way;
  }
}

}  // namespace
}  // namespace sidecar::testing
