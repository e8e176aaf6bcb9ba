/*
 * Feeds ready records to a Service, first directly as text and then as process output through a
 * pipe, and checks the resulting state, events and log. No supervisor or child process runs, so
 * each change comes from the test's own calls. The reader tests take a generation number first and
 * pass it along with the output, since a ready line counts only while its generation is the
 * current, unfinished run. Whatever happens to the record, the line itself still reaches the log.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "harness.h"
#include "sidecar/ready_record.h"
#include "sidecar/stdout_reader.h"

namespace sidecar::testing {
namespace {

// The service is built from the flags, clock and emitter, so it has to stay the last member:
// members are initialised in the order they are declared.
class Ready : public ::testing::Test {
 protected:
  std::atomic<bool> shutting_down{false}, restart_requested{false};
  FakeClock clock{1};
  fake::Emitter emitter;
  Service service{emitter, clock, Flags{shutting_down, restart_requested}};
};

TEST_F(Ready, RecordsWithoutTwoUsablePortsChangeNothing) {
  // Both ports must be JSON integers from 1 to 65535. Strings and fractions are not converted. Cut
  // to 16 bits, 65536 would become 0 and 69636 would become 4100, so the range has to be checked
  // before narrowing.
  const char* ignored[] = {
      "",
      "not json",
      "[4100, 4101]",
      R"({"ws_port":4101,"protocol":2})",
      R"({"http_port":0,"ws_port":4101,"protocol":2})",
      R"({"http_port":4100,"ws_port":0})",
      R"({"http_port":-1,"ws_port":4101})",
      R"({"http_port":"4100","ws_port":4101})",
      R"({"http_port":4100.5,"ws_port":4101})",
      R"({"http_port":65536,"ws_port":4101})",  // not wrapped onto port 0
      R"({"http_port":69636,"ws_port":4101})",  // not wrapped onto port 4100
  };
  for (const char* text : ignored) {
    service.apply_ready(text);
    EXPECT_EQ(service.snapshot().state, "starting") << text;
  }
  EXPECT_TRUE(emitter.events().empty());
}

TEST_F(Ready, FieldsOfAValidRecord) {
  struct Case {
    const char* text;
    uint16_t http, ws;
    std::string version, build;
    uint32_t protocol;
    std::string last_error;
  };
  const std::string complaint0 = "Audio service protocol 0 does not match the app (expected 2). Reinstall HalcyraAI.";
  // The cases share one service, so each uses a different http_port; a repeated one would be
  // ignored while the state is ready. Optional fields of the wrong type fall back to empty or 0
  // without rejecting the record. 4294967298 is 2^32 + 2, which would pass as protocol 2 if it
  // were cut to 32 bits, yet 0 is expected.
  const Case cases[] = {
      {R"(  {"http_port":1,"ws_port":65535,"version":"1","protocol":2,"build":"b"}  )", 1, 65535, "1", "b", 2, ""},
      {R"({"http_port":5000,"ws_port":5001})", 5000, 5001, "", "", 0, complaint0},
      {R"({"http_port":5002,"ws_port":5001,"version":7,"build":null,"protocol":"2"})", 5002, 5001, "", "", 0,
       complaint0},
      {R"({"http_port":5003,"ws_port":5001,"protocol":4294967298})", 5003, 5001, "", "", 0, complaint0},
      {R"({"http_port":5004,"ws_port":5001,"protocol":3})", 5004, 5001, "", "", 3,
       "Audio service protocol 3 does not match the app (expected 2). Reinstall HalcyraAI."},
  };
  for (const auto& c : cases) {
    service.apply_ready(c.text);
    ServiceInfo info = service.snapshot();
    EXPECT_EQ(info.state, "ready") << c.text;
    EXPECT_EQ(info.http_port, c.http) << c.text;
    EXPECT_EQ(info.ws_port, c.ws) << c.text;
    EXPECT_EQ(info.version, c.version) << c.text;
    EXPECT_EQ(info.build, c.build) << c.text;
    EXPECT_EQ(info.protocol, c.protocol) << c.text;
    EXPECT_EQ(info.last_error, c.last_error) << c.text;
    EXPECT_EQ(info.ready_ms, clock.unix_ms());
  }
  EXPECT_EQ(emitter.named(kServiceEvent).size(), std::size(cases));
}

TEST_F(Ready, SamePortAgainIsIgnoredWhileReady) {
  service.apply_ready(kReadyJson);
  service.apply_ready(kReadyJson);
  // The same http_port marks the record as a repeat even though ws_port differs, so 9999 is not
  // taken over.
  service.apply_ready(R"({"http_port":4100,"ws_port":9999})");
  EXPECT_EQ(emitter.named(kServiceEvent).size(), 1u);
  EXPECT_EQ(service.snapshot().ws_port, 4101);

  // A record for a run that was restarted counts again.
  service.update([](ServiceInfo& info) { info.state = "restarting"; });
  service.apply_ready(kReadyJson);
  EXPECT_EQ(service.snapshot().state, "ready");
}

class Reader : public Ready {
 protected:
  // Feeds `output` through a pipe to the reader of a process started at `generation`.
  void read(const std::string& output, uint32_t generation) {
    // A pipe holds a limited amount, so writing from this thread before reading could block
    // forever on long output; hence the writer thread. Closing the write end gives the reader its
    // end of file, which lets the call below return. The read end is handed to the reader and not
    // closed here.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::thread writer([&] {
      ssize_t ignored = ::write(fds[1], output.data(), output.size());
      (void)ignored;
      ::close(fds[1]);
    });
    read_service_output(service, fds[0], tree.log(), generation);
    writer.join();
  }
  Tree tree;
  void SetUp() override { fs::create_directories(tree.log().parent_path()); }
};

TEST_F(Reader, ReadyLineOfTheCurrentProcessIsAppliedAndLogged) {
  uint32_t generation = service.next_generation();
  // Covers both line endings and a last line without one: the log gets plain newlines, and "bye"
  // is still written, with a newline added.
  read("hello\r\nHALCYRA_READY " + kReadyJson + "\r\nbye", generation);
  EXPECT_EQ(service.snapshot().state, "ready");
  EXPECT_EQ(read_file(tree.log()), "hello\nHALCYRA_READY " + kReadyJson + "\nbye\n");
}

TEST_F(Reader, StaleReadyLineOfAnOlderProcessIsLoggedButIgnored) {
  uint32_t older = service.next_generation();
  service.next_generation();  // a newer start attempt
  read("HALCYRA_READY " + kReadyJson + "\n", older);
  EXPECT_EQ(service.snapshot().state, "starting");
  EXPECT_TRUE(emitter.events().empty());
  EXPECT_EQ(read_file(tree.log()), "HALCYRA_READY " + kReadyJson + "\n");
}

TEST_F(Reader, ReadyLineLeftInTheOutputOfAnEndedRunIsLoggedButIgnored) {
  uint32_t generation = service.next_generation();
  // No newer generation is taken here, so the number alone still matches; ending the run is what
  // makes the line stale.
  service.end_run();  // the supervisor saw the process exit before its last line was read
  read("HALCYRA_READY " + kReadyJson + "\n", generation);
  EXPECT_EQ(service.snapshot().state, "starting");
  EXPECT_TRUE(emitter.events().empty());
  EXPECT_EQ(read_file(tree.log()), "HALCYRA_READY " + kReadyJson + "\n");
}

TEST_F(Reader, LinesThatOnlyLookLikeReadyLinesAreJustLogged) {
  uint32_t generation = service.next_generation();
  // Three near misses: the prefix with nothing after it, the prefix without its space, and the
  // prefix in lower case.
  read("HALCYRA_READY \nHALCYRA_READY" + kReadyJson + "\nhalcyra_ready " + kReadyJson + "\n", generation);
  EXPECT_EQ(service.snapshot().state, "starting");
  EXPECT_EQ(read_file(tree.log()),
            "HALCYRA_READY \nHALCYRA_READY" + kReadyJson + "\nhalcyra_ready " + kReadyJson + "\n");
}

TEST_F(Reader, InvalidUtf8DoesNotStopTheReader) {
  uint32_t generation = service.next_generation();
  // Neither 0xFF nor 0xFE is a continuation byte, so each gets a replacement character of its own
  // instead of one for the pair.
  read("bad \xff\xfe byte\nHALCYRA_READY " + kReadyJson + "\n", generation);
  EXPECT_EQ(service.snapshot().state, "ready");
  EXPECT_EQ(read_file(tree.log()), "bad \xEF\xBF\xBD\xEF\xBF\xBD byte\nHALCYRA_READY " + kReadyJson + "\n");
}

TEST_F(Reader, LongLinesAcrossBufferBoundariesStayWhole) {
  uint32_t generation = service.next_generation();
  // The long line must come out unsplit, and the reader must still find the start of the ready
  // line after it.
  std::string long_line(20000, 'z');
  read(long_line + "\nHALCYRA_READY " + kReadyJson + "\n", generation);
  EXPECT_EQ(read_file(tree.log()), long_line + "\nHALCYRA_READY " + kReadyJson + "\n");
  EXPECT_EQ(service.snapshot().state, "ready");
}

}  // namespace
}  // namespace sidecar::testing
