// A FluidSynth synthesizer with no audio driver: the caller pulls the audio it wants.
#pragma once
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include <fluidsynth.h>

namespace sonavel {

class OfflineFluid {
 public:
  // Whole: every sample is read at once. OnDemand: only the samples of the programs that channels
  // select, read when selected, kept while one does (a synthesizer that measures one program at a
  // time reads a tenth of a soundfont or less).
  enum class Samples { Whole, OnDemand };
  // Loads the soundfont. Reverb and chorus are on only with effects (never for measurements).
  OfflineFluid(const std::string& soundfont, double rate, bool effects, Samples samples = Samples::Whole);
  ~OfflineFluid();
  OfflineFluid(const OfflineFluid&) = delete;
  OfflineFluid& operator=(const OfflineFluid&) = delete;

  // False when the soundfont could not be loaded; Error() then says why, in French.
  bool Ok() const { return fontId_ >= 0; }
  const std::string& Error() const { return error_; }
  fluid_synth_t* Synth() { return synth_; }
  double Rate() const { return rate_; }

  // From the moment stop holds true, the audio asked for is silence, given at once: a measurement
  // being abandoned ends within a fraction of a second.
  void StopWhen(const std::atomic<bool>* stop) { stop_ = stop; }
  // Appends frames of the left and right outputs.
  void Render(std::size_t frames, std::vector<float>& left, std::vector<float>& right);
  // Appends frames of the sum of both outputs.
  void RenderMono(std::size_t frames, std::vector<float>& out);
  // Renders, unheard, up to the start of the synthesizer's next block of audio, where a message
  // sent now takes effect: a note struck after this starts at the first frame rendered next,
  // whatever was rendered before (otherwise up to a block later, as the frames already rendered
  // left it).
  void AlignToBlock();

 private:
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  int fontId_ = -1;
  std::size_t rendered_ = 0;  // frames rendered since the start
  double rate_;
  std::string error_;
  std::vector<float> left_, right_;
  const std::atomic<bool>* stop_ = nullptr;
};

}  // namespace sonavel
