// The resampling converter: decode and mix to mono first, so libsoxr filters
// one channel instead of all of them.
#include <soxr.h>

#include <vector>

#include "capture/audio/converter.h"
#include "pcm_decode.h"

namespace capture::audio {
namespace {

class SoxrConverter final : public Converter {
 public:
  SoxrConverter(const PcmFormat& input, soxr_t resampler) : input_(input), resampler_(resampler) {}
  ~SoxrConverter() override { soxr_delete(resampler_); }
  SoxrConverter(const SoxrConverter&) = delete;
  SoxrConverter& operator=(const SoxrConverter&) = delete;

  std::optional<std::size_t> convert(std::span<const std::byte> input, std::span<float> output) override {
    const std::size_t frames = input.size() / bytes_per_frame(input_);
    mono_.resize(frames);
    decode_to_mono(input_, input, frames, mono_.data());

    // libsoxr may take less input than offered when the output space is short;
    // keep feeding until this buffer is used up or no more fits.
    std::size_t used = 0;
    std::size_t produced = 0;
    do {
      std::size_t in_done = 0;
      std::size_t out_done = 0;
      if (soxr_process(resampler_, mono_.data() + used, frames - used, &in_done, output.data() + produced,
                       output.size() - produced, &out_done) != nullptr) {
        return std::nullopt;
      }
      used += in_done;
      produced += out_done;
      if (in_done == 0 && out_done == 0) break;
    } while (used < frames && produced < output.size());
    return produced;
  }

 private:
  PcmFormat input_;
  soxr_t resampler_;
  std::vector<float> mono_;
};

}  // namespace

std::unique_ptr<Converter> make_resampling_converter(const PcmFormat& input) {
  if (input.channels == 0 || input.rate == 0 || bytes_per_sample(input.type) == 0) return nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  // One thread: the helper runs next to a live meeting and must stay light.
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  soxr_t resampler = soxr_create(input.rate, target_rate, 1, &error, &io, &quality, &runtime);
  if (error != nullptr || resampler == nullptr) return nullptr;
  return std::make_unique<SoxrConverter>(input, resampler);
}

}  // namespace capture::audio
