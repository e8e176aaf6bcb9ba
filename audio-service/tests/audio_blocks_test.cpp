// Sample conversion, framing, levels, the voice gate and WAV clips.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "core/clip_buffer.h"
#include "core/pcm.h"
#include "core/voice_activity.h"

namespace audio_service {
namespace {

// A 220 Hz sine at 16000 samples a second. The amplitude is the peak, so 0.3 means an RMS of about
// 0.21, or roughly -13.5 dBFS.
std::vector<float> tone(std::size_t n, float amplitude) {
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i)
    out[i] = amplitude * std::sin(2 * 3.14159265f * 220 * static_cast<float>(i) / 16000);
  return out;
}

// The range is lopsided: -1.0 reaches -32768, but 1.0 stops at 32767 because 32768 does not fit in
// 16 bits. NaN needs a defined result of its own, since converting it to an integer is undefined
// in C++.
TEST(Pcm, ConvertsToSigned16WithClamping) {
  struct Case {
    float in;
    std::int16_t out;
  } cases[] = {{0.0f, 0}, {1.0f, 32767}, {-1.0f, -32768}, {2.5f, 32767}, {-3.0f, -32768}, {0.5f, 16384}, {NAN, 0}};
  for (const auto& c : cases) EXPECT_EQ(to_s16(c.in), c.out) << c.in;
}

// The low byte comes first: 32767 is 0x7fff and gives ff 7f, -32768 is 0x8000 and gives 00 80.
TEST(Pcm, WritesLittleEndian) {
  std::string bytes;
  const float samples[] = {1.0f, -1.0f};
  append_s16le(bytes, samples);
  ASSERT_EQ(bytes.size(), 4u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xff);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x7f);
  EXPECT_EQ(static_cast<unsigned char>(bytes[2]), 0x00);
  EXPECT_EQ(static_cast<unsigned char>(bytes[3]), 0x80);
}

// At 16000 two-byte samples a second, 3200 bytes last 100 ms and the 640-byte minimum lasts 20 ms.
// So 4096 splits into 3200 and 896, while 600 waits until 100 more make a frame of 700.
TEST(FrameChunker, SplitsIntoFramesOfAtMost3200EvenBytes) {
  struct Case {
    std::vector<std::size_t> pushes;
    std::vector<std::size_t> frames;
    std::size_t left;
  } cases[] = {
      {{4096}, {3200, 896}, 0},        {{1366}, {1366}, 0}, {{600}, {}, 600},  // waits for 20 ms worth
      {{600, 100}, {700}, 0},          {{641}, {640}, 1},                      // an odd byte waits for its pair
      {{9600}, {3200, 3200, 3200}, 0},
  };
  for (const auto& c : cases) {
    FrameChunker chunker;
    std::vector<std::size_t> sizes;
    for (std::size_t n : c.pushes) {
      chunker.push(std::string(n, 'x'));
      for (const auto& f : chunker.take_frames()) sizes.push_back(f.size());
    }
    EXPECT_EQ(sizes, c.frames);
    EXPECT_EQ(chunker.pending(), c.left);
  }
}

TEST(F32Decoder, ReassemblesSamplesSplitAcrossReads) {
  const float samples[] = {0.25f, -0.5f, 1.0f};
  const char* bytes = reinterpret_cast<const char*>(samples);
  // Tries each split of the 12 bytes, including an empty first or second read. A cut at 5 yields
  // one sample and leaves one byte of the next to be held.
  for (std::size_t cut = 0; cut <= sizeof samples; ++cut) {
    F32Decoder decoder;
    auto first = decoder.push(std::span<const char>(bytes, cut));
    auto second = decoder.push(std::span<const char>(bytes + cut, sizeof samples - cut));
    first.insert(first.end(), second.begin(), second.end());
    ASSERT_EQ(first.size(), 3u) << cut;
    EXPECT_EQ(first[0], 0.25f);
    EXPECT_EQ(first[1], -0.5f);
    EXPECT_EQ(first[2], 1.0f);
  }
}

TEST(VoiceActivity, SpeakingFollowsVoiceWithHangover) {
  // The hangover is 5 blocks: after the tone, 4 silent blocks keep the speaker speaking, and 2
  // more bring the silence to 6 and end it.
  VoiceActivity vad({default_voice_threshold_db, 5});
  auto quiet = vad.push(std::vector<float>(block_samples * 3, 0.0f));
  ASSERT_EQ(quiet.size(), 3u);
  EXPECT_FALSE(vad.speaking());
  EXPECT_FLOAT_EQ(vad.level(), 0.0f);

  vad.push(tone(block_samples * 4, 0.3f));
  EXPECT_TRUE(vad.speaking());
  EXPECT_GT(vad.level(), 0.5f);
  EXPECT_LE(vad.level(), 1.0f);

  vad.push(std::vector<float>(block_samples * 4, 0.0f));
  EXPECT_TRUE(vad.speaking()) << "a short pause keeps the speaker speaking";
  vad.push(std::vector<float>(block_samples * 2, 0.0f));
  EXPECT_FALSE(vad.speaking());
}

// One sample short of a block returns nothing; the single sample in the next read completes it.
TEST(VoiceActivity, KeepsPartialBlocksForTheNextRead) {
  VoiceActivity vad;
  EXPECT_TRUE(vad.push(std::vector<float>(block_samples - 1, 0.0f)).empty());
  EXPECT_EQ(vad.push(std::vector<float>(1, 0.0f)).size(), 1u);
}

TEST(AudioGate, SendsVoiceWithPrerollAndATailThenCloses) {
  // Two blocks of pre-roll and a tail of three. Each block is filled with its marker value, so the
  // output shows which blocks went through: at the onset, block 1 has already dropped out and 2, 3
  // and 4 are sent, stamped 100.04.
  AudioGate gate(2, 3);
  auto block = [](bool voice, float marker) {
    Block b;
    b.samples.assign(block_samples, marker);
    b.voice = voice;
    b.captured_at = 100 + marker * 0.02;
    return b;
  };
  EXPECT_TRUE(gate.push(block(false, 1)).samples.empty());
  EXPECT_TRUE(gate.push(block(false, 2)).samples.empty());
  EXPECT_TRUE(gate.push(block(false, 3)).samples.empty());
  auto onset = gate.push(block(true, 4));
  ASSERT_EQ(onset.samples.size(), block_samples * 3) << "two blocks of pre-roll and the voice block";
  EXPECT_EQ(onset.samples.front(), 2);
  EXPECT_EQ(onset.samples.back(), 4);
  EXPECT_DOUBLE_EQ(onset.captured_at, 100 + 2 * 0.02) << "the output starts with the oldest pre-roll block";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(gate.push(block(false, 5)).samples.size(), block_samples) << "tail " << i;
  // The gate is already closed after the third tail block, so the next silent block yields
  // nothing.
  EXPECT_FALSE(gate.open());
  EXPECT_TRUE(gate.push(block(false, 6)).samples.empty());
}

// White-ish noise and a tone at given RMS levels in dBFS.
std::vector<float> at_level(std::size_t n, double db, bool noise, unsigned seed = 1) {
  std::vector<float> out(n);
  // Decibels to linear RMS: -50 dBFS gives about 0.0032.
  const double rms = std::pow(10.0, db / 20);
  for (std::size_t i = 0; i < n; ++i) {
    // A fixed seed gives the same noise on every run. Unsigned overflow wraps by definition, which
    // this generator relies on.
    seed = seed * 1103515245u + 12345u;
    // Uniform noise between -1 and 1 has an RMS of 1/√3, and a sine one of 1/√2. Scaling by √3
    // here and √2 below brings both to 1, so the two kinds are equally loud at the same db.
    const double white = (static_cast<double>((seed >> 8) & 0xffff) / 32768.0 - 1.0) * std::sqrt(3.0);
    const double sine = std::sqrt(2.0) * std::sin(2 * M_PI * 220 * static_cast<double>(i) / 16000);
    out[i] = static_cast<float>(rms * (noise ? white : sine));
  }
  return out;
}

// The result keeps the length of a; where b is shorter, the rest of a stays unmixed.
std::vector<float> mixed(std::vector<float> a, const std::vector<float>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] += b[i];
  return a;
}

// What counts is the distance to the floor. Speech at -50 in a -70 room stands 20 dB above it,
// enough for the default threshold but not for 25. Speech as loud as the room raises the sum by
// just about 3 dB.
TEST(VoiceActivity, JudgesVoiceAgainstTheRoomsNoiseFloor) {
  struct Case {
    const char* why;
    double noise_db;
    double voice_db;  // 0: no voice
    double threshold_db;
    bool voice;
  } cases[] = {
      {"quiet speech in a quiet room", -70, -50, default_voice_threshold_db, true},
      {"the quiet room alone", -70, 0, default_voice_threshold_db, false},
      {"a loud room alone, after a while", -35, 0, default_voice_threshold_db, false},
      {"speech no louder than a noisy room", -50, -50, default_voice_threshold_db, false},
      {"quiet speech with a stricter setting", -70, -50, 25, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    VoiceActivity vad({c.threshold_db, 5});
    const std::size_t second = 16000;
    // A few seconds of the room first, so a loud room's floor is learnt too.
    vad.push(at_level(second * 30, c.noise_db, true, 7));
    EXPECT_FALSE(vad.speaking()) << "floor " << vad.noise_floor_db();
    // Another seed than in the learning phase, so the judged second is not a repeat of the noise
    // already heard.
    auto room = at_level(second, c.noise_db, true, 9);
    auto sound = c.voice_db != 0 ? mixed(room, at_level(second, c.voice_db, false)) : room;
    int voiced = 0;
    for (const auto& block : vad.push(sound)) voiced += block.voice;
    // One second makes 50 blocks of 20 ms. The limit of 40 leaves room for a few misjudged blocks
    // either way, so a false case need not have zero voiced blocks.
    EXPECT_EQ(voiced > 40, c.voice) << voiced << " of 50 blocks voiced, floor " << vad.noise_floor_db();
  }
}

// The first half block is 10 ms long, so the second read at 10.01 follows on directly. The first
// full block keeps the time of its oldest sample, 10.0, and the next starts 20 ms later; the
// remaining half block stays held.
TEST(VoiceActivity, StampsEachBlockWithItsCaptureTime) {
  VoiceActivity vad;
  EXPECT_TRUE(vad.push(std::vector<float>(block_samples / 2, 0.0f), 10.0).empty());
  auto blocks = vad.push(std::vector<float>(block_samples * 2, 0.0f), 10.01);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_NEAR(blocks[0].captured_at, 10.0, 1e-9) << "the held half block came first";
  EXPECT_NEAR(blocks[1].captured_at, 10.02, 1e-9);
}

TEST(ClipBuffer, WavHasTheCanonicalHeader) {
  ClipBuffer clip;
  clip.append(std::vector<float>{0.0f, 1.0f, -1.0f});
  const std::string wav = clip.to_wav();
  // 44 bytes of header plus three samples of two bytes.
  ASSERT_EQ(wav.size(), 44u + 6u);
  // memcpy reads the fields without needing alignment. They are compared in the host's byte order,
  // so the test expects a little-endian machine.
  auto u32 = [&](std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, wav.data() + at, 4);
    return v;
  };
  auto u16 = [&](std::size_t at) {
    std::uint16_t v;
    std::memcpy(&v, wav.data() + at, 2);
    return v;
  };
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // The RIFF size leaves out the first 8 bytes of the file: 50 - 8 = 42.
  EXPECT_EQ(u32(4), 36u + 6u);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32(16), 16u);
  EXPECT_EQ(u16(20), 1u);      // PCM
  EXPECT_EQ(u16(22), 1u);      // mono
  EXPECT_EQ(u32(24), 16000u);  // rate
  EXPECT_EQ(u32(28), 32000u);  // byte rate
  EXPECT_EQ(u16(32), 2u);      // block align
  EXPECT_EQ(u16(34), 16u);     // bits
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(u32(40), 6u);
  // Audio data starts at byte 44, so the second sample is at 46 and the third at 48.
  EXPECT_EQ(static_cast<std::int16_t>(u16(46)), 32767);
  EXPECT_EQ(static_cast<std::int16_t>(u16(48)), -32768);
}

// With room for four, six appended samples leave 0.3 to 0.6, so the first one in the WAV is 0.3.
TEST(ClipBuffer, KeepsOnlyTheNewestSamplesAndEmptiesOnClear) {
  ClipBuffer clip(4);
  clip.append(std::vector<float>{0.1f, 0.2f, 0.3f});
  clip.append(std::vector<float>{0.4f, 0.5f, 0.6f});
  EXPECT_EQ(clip.size(), 4u);
  const std::string wav = clip.to_wav();
  std::int16_t first;
  std::memcpy(&first, wav.data() + 44, 2);
  EXPECT_EQ(first, to_s16(0.3f));
  clip.append(std::vector<float>(10, 0.9f));  // more than the capacity at once
  EXPECT_EQ(clip.size(), 4u);
  clip.clear();
  EXPECT_TRUE(clip.to_wav().empty()) << "no audio means no clip, not an empty WAV";
}

}  // namespace
}  // namespace audio_service
