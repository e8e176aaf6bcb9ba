#include "core/voice_activity.h"

#include <algorithm>
#include <cmath>

namespace audio_service {

VoiceActivity::VoiceActivity(float threshold, int hangover_blocks)
    : threshold_(threshold), hangover_blocks_(hangover_blocks) {}

std::vector<Block> VoiceActivity::push(std::span<const float> samples) {
  std::vector<Block> blocks;
  pending_.insert(pending_.end(), samples.begin(), samples.end());
  std::size_t offset = 0;
  while (pending_.size() - offset >= block_samples) {
    Block block;
    block.samples.assign(pending_.begin() + static_cast<std::ptrdiff_t>(offset),
                         pending_.begin() + static_cast<std::ptrdiff_t>(offset + block_samples));
    double sum = 0;
    for (float s : block.samples) {
      const double v = std::isfinite(s) ? s : 0.0;
      sum += v * v;
    }
    block.rms = static_cast<float>(std::sqrt(sum / block_samples));
    if (block.rms > threshold_) {
      hangover_left_ = hangover_blocks_;
    } else if (hangover_left_ > 0) {
      --hangover_left_;
    }
    block.voice = hangover_left_ > 0;
    level_ = std::max(std::min(1.0f, block.rms * 8.0f), level_ * 0.8f);
    blocks.push_back(std::move(block));
    offset += block_samples;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(offset));
  return blocks;
}

void VoiceActivity::reset() {
  hangover_left_ = 0;
  level_ = 0;
  pending_.clear();
}

AudioGate::AudioGate(std::size_t preroll_blocks, std::size_t tail_blocks)
    : preroll_blocks_(preroll_blocks), tail_blocks_(tail_blocks) {}

std::vector<float> AudioGate::push(const Block& block) {
  std::vector<float> out;
  if (block.voice) {
    if (!open_) {
      for (const auto& held : preroll_) out.insert(out.end(), held.begin(), held.end());
      preroll_.clear();
      open_ = true;
    }
    silent_blocks_ = 0;
    out.insert(out.end(), block.samples.begin(), block.samples.end());
    return out;
  }
  if (open_) {
    out = block.samples;
    if (++silent_blocks_ >= tail_blocks_) {
      open_ = false;
      silent_blocks_ = 0;
    }
    return out;
  }
  preroll_.push_back(block.samples);
  if (preroll_.size() > preroll_blocks_) preroll_.erase(preroll_.begin());
  return out;
}

void AudioGate::reset() {
  open_ = false;
  silent_blocks_ = 0;
  preroll_.clear();
}

}  // namespace audio_service
