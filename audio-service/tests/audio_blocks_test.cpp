// Sample conversion, framing, levels, the voice gate and WAV clips.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "core/clip_buffer.h"
#include "core/pcm.h"
#include "core/voice_activity.h"

namespace audio_service {
namespace {

std::vector<float> tone(std::size_t n, float amplitude) {
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i)
    out[i] = amplitude * std::sin(2 * 3.14159265f * 220 * static_cast<float>(i) / 16000);
  return out;
}

TEST(Pcm, ConvertsToSigned16WithClamping) {
  struct Case {
    float in;
    std::int16_t out;
  } cases[] = {{0.0f, 0}, {1.0f, 32767}, {-1.0f, -32768}, {2.5f, 32767}, {-3.0f, -32768}, {0.5f, 16384}, {NAN, 0}};
  for (const auto& c : cases) EXPECT_EQ(to_s16(c.in), c.out) << c.in;
}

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
  VoiceActivity vad(0.01f, 5);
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

TEST(VoiceActivity, KeepsPartialBlocksForTheNextRead) {
  VoiceActivity vad;
  EXPECT_TRUE(vad.push(std::vector<float>(block_samples - 1, 0.0f)).empty());
  EXPECT_EQ(vad.push(std::vector<float>(1, 0.0f)).size(), 1u);
}

TEST(AudioGate, SendsVoiceWithPrerollAndATailThenCloses) {
  AudioGate gate(2, 3);
  auto block = [](bool voice, float marker) {
    Block b;
    b.samples.assign(block_samples, marker);
    b.voice = voice;
    return b;
  };
  EXPECT_TRUE(gate.push(block(false, 1)).empty());
  EXPECT_TRUE(gate.push(block(false, 2)).empty());
  EXPECT_TRUE(gate.push(block(false, 3)).empty());
  auto onset = gate.push(block(true, 4));
  ASSERT_EQ(onset.size(), block_samples * 3) << "two blocks of pre-roll and the voice block";
  EXPECT_EQ(onset.front(), 2);
  EXPECT_EQ(onset.back(), 4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(gate.push(block(false, 5)).size(), block_samples) << "tail " << i;
  EXPECT_FALSE(gate.open());
  EXPECT_TRUE(gate.push(block(false, 6)).empty());
}

TEST(ClipBuffer, WavHasTheCanonicalHeader) {
  ClipBuffer clip;
  clip.append(std::vector<float>{0.0f, 1.0f, -1.0f});
  const std::string wav = clip.to_wav();
  ASSERT_EQ(wav.size(), 44u + 6u);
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
  EXPECT_EQ(static_cast<std::int16_t>(u16(46)), 32767);
  EXPECT_EQ(static_cast<std::int16_t>(u16(48)), -32768);
}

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

TEST(Base64, MatchesTheStandardVectors) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"},
               {"\xff\xfe", "//4="}};
  for (const auto& c : cases) EXPECT_EQ(base64_encode(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace audio_service
