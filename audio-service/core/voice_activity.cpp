/*
 * Cuts a sample stream into fixed-size blocks, decides for each whether it carries voice, then
 * picks the blocks to pass on. VoiceActivity measures a block against a moving noise floor and
 * stretches the decision by a hangover; AudioGate reads the resulting flag and adds a pre-roll and
 * a tail. Both keep state between calls, so samples and blocks must arrive in capture order until
 * reset().
 */
#include "core/voice_activity.h"

#include "core/pcm.h"

#include <algorithm>
#include <cmath>

namespace audio_service {

namespace {

double to_db(double rms) { return 20 * std::log10(std::max(rms, 1e-9)); }

}  // namespace

VoiceActivity::VoiceActivity(VoiceSettings settings) : settings_(settings) {}

std::vector<Block> VoiceActivity::push(std::span<const float> samples, double first_sample_at) {
  std::vector<Block> blocks;
  // Leftover samples precede this call's, so the start moves back: 160 of them at 16 kHz begin 10
  // ms before first_sample_at.
  pending_at_ = first_sample_at - static_cast<double>(pending_.size()) / sample_rate;
  pending_.insert(pending_.end(), samples.begin(), samples.end());
  std::size_t offset = 0;
  while (pending_.size() - offset >= block_samples) {
    Block block;
    block.samples.assign(pending_.begin() + static_cast<std::ptrdiff_t>(offset),
                         pending_.begin() + static_cast<std::ptrdiff_t>(offset + block_samples));
    double sum = 0;
    for (float s : block.samples) {
      // One NaN or infinity would spoil the whole sum, so it is measured as silence; the sample
      // itself stays in the block unchanged.
      const double v = std::isfinite(s) ? s : 0.0;
      sum += v * v;
    }
    block.rms = static_cast<float>(std::sqrt(sum / block_samples));
    block.captured_at = pending_at_ + static_cast<double>(offset) / sample_rate;
    const double db = to_db(block.rms);
    // Judged against the floor as it was before this block: with a floor of -60 and a threshold of
    // 12, -47 dB is loud.
    const bool loud = db > floor_db_ + settings_.threshold_db;
    floor_db_ = db < floor_db_ ? db : std::min(db, floor_db_ + floor_rise_db_per_block);
    floor_db_ = std::clamp(floor_db_, silence_db, loudest_floor_db);
    if (loud) {
      hangover_left_ = settings_.hangover_blocks;
    } else if (hangover_left_ > 0) {
      --hangover_left_;
    }
    // With a hangover of 20, the loud block and the next 19 quiet ones count as voice; the 20th
    // quiet one does not.
    block.voice = hangover_left_ > 0;
    level_ = std::max(std::min(1.0f, block.rms * 8.0f), level_ * 0.8f);
    blocks.push_back(std::move(block));
    offset += block_samples;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(offset));
  return blocks;
}

void VoiceActivity::reset() {
  floor_db_ = initial_floor_db;
  hangover_left_ = 0;
  level_ = 0;
  pending_.clear();
}

AudioGate::AudioGate(std::size_t preroll_blocks, std::size_t tail_blocks)
    : preroll_blocks_(preroll_blocks), tail_blocks_(tail_blocks) {}

GatedAudio AudioGate::push(const Block& block) {
  GatedAudio out{{}, block.captured_at};
  if (block.voice) {
    if (!open_) {
      if (!preroll_.empty()) out.captured_at = preroll_.front().captured_at;
      for (const auto& held : preroll_) out.samples.insert(out.samples.end(), held.samples.begin(), held.samples.end());
      preroll_.clear();
      open_ = true;
    }
    silent_blocks_ = 0;
    out.samples.insert(out.samples.end(), block.samples.begin(), block.samples.end());
    return out;
  }
  if (open_) {
    out.samples = block.samples;
    // The block that reaches the limit is still sent; the gate is shut from the next one on.
    if (++silent_blocks_ >= tail_blocks_) {
      open_ = false;
      silent_blocks_ = 0;
    }
    return out;
  }
  preroll_.push_back(block);
  if (preroll_.size() > preroll_blocks_) preroll_.erase(preroll_.begin());
  return out;
}

void AudioGate::reset() {
  open_ = false;
  silent_blocks_ = 0;
  preroll_.clear();
}

}  // namespace audio_service
