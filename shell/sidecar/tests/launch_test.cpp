/*
 * Checks which ways of starting the service resolve_launches finds, using real files in a
 * temporary tree. The fixture supplies the root folders and put drops a small executable file in
 * place; the tests then examine the returned list, whose order matters because the supervisor
 * moves along it when a run never becomes ready. Expected paths go through fs::canonical, since
 * the results hold resolved paths while the tree's own may contain links or "..".
 */
#include <gtest/gtest.h>

#include "harness.h"
#include "sidecar/launch.h"

namespace sidecar::testing {
namespace {

class ResolveLaunches : public ::testing::Test {
 protected:
  fs::path res() const { return tree.resources(); }
  fs::path exe() const { return tree.root / "app" / "bin"; }
  fs::path cwd() const { return tree.root / "cwd"; }
  LaunchRoots roots() const { return {res(), exe(), cwd(), "shell"}; }
  void put(const fs::path& path) { write_file(path, "x", fs::perms::owner_all); }
  Tree tree;
};

// Candidates are added from the lowest rank to the highest and stay in place, so each round shows
// the new file winning over the earlier ones, while the size of 1 shows that those are not kept as
// fallbacks.
TEST_F(ResolveLaunches, FrozenCandidatesAreTakenInOrderAndOnlyTheFirst) {
  // Each row adds one more candidate that comes earlier in the order.
  const std::vector<fs::path> in_reverse_order = {
      exe() / ".." / ".." / "binaries" / "audio_service" / "audio_service.exe",
      exe() / "audio_service" / "audio_service.exe",
      exe() / "audio_service_glass_v2" / "audio_service.exe",
      exe() / "audio_service_glass_v3" / "audio_service.exe",
      exe() / "audio_service_glass_v4" / "audio_service.exe",
      exe() / "audio_service_glass_v6" / "audio_service.exe",
      res() / "audio_service" / "audio_service.exe",
      res() / "audio_service_glass_v2" / "audio_service.exe",
      res() / "audio_service_glass_v3" / "audio_service.exe",
      res() / "audio_service_glass_v4" / "audio_service.exe",
      res() / "audio_service_glass_v6" / "audio_service.exe",
      res() / "audio_service_glass_v6" / "audio_service",
  };
  for (const auto& candidate : in_reverse_order) {
    put(candidate);
    auto launches = resolve_launches(roots());
    ASSERT_EQ(launches.size(), 1u) << candidate;
    fs::path real = fs::canonical(candidate);
    EXPECT_EQ(launches[0], (Launch{real, {}, real.parent_path(), "frozen"})) << candidate;
  }
}

TEST_F(ResolveLaunches, FrozenComesBeforeScriptsAndVenvOnlyWhenItExists) {
  fs::path script = cwd() / "python" / "audio_service.py";
  put(script);
  fs::path dir = fs::canonical(script.parent_path());
  // No .venv exists yet, so a single entry with the bare name python3 is expected.
  EXPECT_EQ(resolve_launches(roots()),
            (std::vector<Launch>{{"python3", {(dir / "audio_service.py").string()}, dir, "script"}}));

  put(script.parent_path() / ".venv" / "bin" / "python");
  put(res() / "audio_service_glass_v6" / "audio_service");
  // The expected order is the frozen program, the script under the .venv interpreter, then the
  // same script under plain python3 as the last resort.
  auto launches = resolve_launches(roots());
  ASSERT_EQ(launches.size(), 3u);
  EXPECT_EQ(launches[0].mode, "frozen");
  EXPECT_EQ(launches[1],
            (Launch{dir / ".venv" / "bin" / "python", {(dir / "audio_service.py").string()}, dir, "script"}));
  EXPECT_EQ(launches[2].program, "python3");
}

// As with the frozen candidates, files pile up from the lowest rank to the highest. Without a
// .venv the winning script gives just one launch.
TEST_F(ResolveLaunches, ScriptCandidatesAreTakenInOrder) {
  const std::vector<fs::path> in_reverse_order = {
      res() / "python" / "audio_service.py",
      exe() / ".." / ".." / "python" / "audio_service.py",
      cwd() / "python" / "audio_service.py",
      cwd() / "shell" / "python" / "audio_service.py",
  };
  for (const auto& candidate : in_reverse_order) {
    put(candidate);
    auto launches = resolve_launches(roots());
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].args, std::vector<std::string>{fs::canonical(candidate).string()}) << candidate;
  }
}

// The working directory must follow the link too: it is the folder of the real file, not the one
// that holds the link.
TEST_F(ResolveLaunches, SymbolicLinksAreResolved) {
  fs::path real = tree.root / "store" / "audio_service_real";
  put(real);
  fs::create_directories(res() / "audio_service_glass_v6");
  fs::create_symlink(real, res() / "audio_service_glass_v6" / "audio_service");
  fs::path real_script = tree.root / "checkout" / "audio_service.py";
  put(real_script);
  fs::create_directories(cwd() / "python");
  fs::create_symlink(real_script, cwd() / "python" / "audio_service.py");

  auto launches = resolve_launches(roots());
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[0].program, fs::canonical(real));
  EXPECT_EQ(launches[0].cwd, fs::canonical(real).parent_path());
  EXPECT_EQ(launches[1].args, std::vector<std::string>{fs::canonical(real_script).string()});
  EXPECT_EQ(launches[1].cwd, fs::canonical(real_script).parent_path());
}

TEST_F(ResolveLaunches, DirectoriesBrokenLinksAndUnresolvedRootsAreSkipped) {
  fs::create_directories(res() / "audio_service_glass_v6" / "audio_service");  // a folder, not a file
  fs::create_directories(res() / "audio_service_glass_v6");
  fs::create_symlink(tree.root / "nowhere", res() / "audio_service_glass_v6" / "audio_service.exe");
  EXPECT_TRUE(resolve_launches(roots()).empty());

  put(exe() / "audio_service" / "audio_service.exe");
  // An unset root drops just its own candidates: the file under exe() is found without the
  // resource folder, and without exe() only the unusable entries under res() remain.
  LaunchRoots without_resources = roots();
  without_resources.resource_dir.reset();
  EXPECT_EQ(resolve_launches(without_resources).size(), 1u);
  LaunchRoots without_exe = roots();
  without_exe.executable_dir.reset();
  EXPECT_TRUE(resolve_launches(without_exe).empty());
}

// Nothing may be remembered between calls: the supervisor resolves again before each start and
// relies on seeing added or removed files.
TEST_F(ResolveLaunches, FilesAppearingLaterAreNoticed) {
  EXPECT_TRUE(resolve_launches(roots()).empty());
  put(res() / "audio_service_glass_v6" / "audio_service");
  EXPECT_EQ(resolve_launches(roots()).size(), 1u);
  fs::remove(res() / "audio_service_glass_v6" / "audio_service");
  EXPECT_TRUE(resolve_launches(roots()).empty());
}

}  // namespace
}  // namespace sidecar::testing
