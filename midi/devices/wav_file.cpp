/*
 * Writes stereo 16-bit WAV audio. The constructor opens target.tmp, or with normalize a raw float
 * file target.f32.tmp. Write appends PCM frames, or interleaved floats while tracking their peak.
 * Finish either rewrites the header in place, or has Convert read the floats back scaled into
 * target.tmp, and then renames target.tmp over the target. The first error is kept, stops further
 * writes and makes Finish remove the temporary files. done_ makes Finish run its work once.
 */
#include "midi/devices/wav_file.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "files/file_error.h"

namespace sonavel {
namespace {

// The RIFF size field holds the data size plus 36, so the data is capped at 2^32 − 1 − 36 bytes.
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;  // what a RIFF size field can say

void PutLe(std::vector<char>& out, std::uint32_t value, int bytes) {
  // Little-endian: 0x12345678 written with 4 bytes comes out as 78 56 34 12.
  for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::vector<char> WavHeader(int sampleRate, std::uint64_t frames) {
  // Four bytes per frame: 1000 frames give 4000 data bytes and a RIFF size of 4036. The clamp
  // keeps both 32-bit fields from wrapping.
  const std::uint64_t data = std::min<std::uint64_t>(frames * 4, kMaxDataBytes);
  std::vector<char> h;
  h.reserve(44);
  const auto text = [&](const char* s) { h.insert(h.end(), s, s + 4); };
  text("RIFF");
  PutLe(h, std::uint32_t(36 + data), 4);
  text("WAVE");
  text("fmt ");
  PutLe(h, 16, 4);                            // size of the format chunk
  PutLe(h, 1, 2);                             // PCM
  PutLe(h, 2, 2);                             // channels
  PutLe(h, std::uint32_t(sampleRate), 4);
  PutLe(h, std::uint32_t(sampleRate) * 4, 4); // bytes per second
  PutLe(h, 4, 2);                             // bytes per frame
  PutLe(h, 16, 2);                            // bits per sample
  text("data");
  PutLe(h, std::uint32_t(data), 4);
  return h;
}

std::int16_t PcmSample(float value) {
  // NaN is the only value that compares unequal to itself.
  if (!(value == value)) return 0;  // not a number
  const float clipped = std::clamp(value, -1.0f, 1.0f);
  // For example, 0.5 × 32767 = 16383.5, which rounds to 16384. −1 gives −32767, so −32768 never
  // occurs.
  return std::int16_t(std::lround(clipped * 32767.0f));
}

WavFileWriter::WavFileWriter(std::filesystem::path target, int sampleRate, bool normalize)
    : target_(std::move(target)), rate_(sampleRate), normalize_(normalize) {
  temporary_ = target_;
  temporary_ += ".tmp";
  floats_ = target_;
  floats_ += ".f32.tmp";
  if (sampleRate <= 0) {
    Fail("Fréquence d'échantillonnage invalide");
    return;
  }
  out_.open(normalize_ ? floats_ : temporary_, std::ios::binary | std::ios::trunc);
  if (!out_) {
    error_ = CreateFailedMessage(target_.string());
    return;
  }
  if (normalize_) return;
  // This zero-length placeholder makes the audio start at byte 44, so Finish can overwrite the
  // header in place after seekp(0).
  const auto header = WavHeader(rate_, 0);  // rewritten by Finish
  out_.write(header.data(), std::streamsize(header.size()));
}

WavFileWriter::~WavFileWriter() {
  if (!done_) Abandon();
}

void WavFileWriter::Fail(const std::string& what) {
  if (error_.empty()) error_ = what;
}

void WavFileWriter::Write(const float* left, const float* right, std::size_t frames) {
  if (!Ok() || done_) return;
  // Checked before anything is written, so a refused block leaves the file untouched. In float
  // mode the limit still counts 16-bit output bytes.
  if ((frames_ + frames) * 4 > kMaxDataBytes) {
    Fail("Le fichier audio dépasserait 4 Go");
    return;
  }
  if (normalize_) {
    std::vector<float> interleaved(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
      // NaN becomes 0 so that it cannot poison peak_ through std::max.
      interleaved[2 * i] = left[i] == left[i] ? left[i] : 0.0f;
      interleaved[2 * i + 1] = right[i] == right[i] ? right[i] : 0.0f;
      peak_ = std::max({peak_, std::abs(interleaved[2 * i]), std::abs(interleaved[2 * i + 1])});
    }
    out_.write(reinterpret_cast<const char*>(interleaved.data()), std::streamsize(interleaved.size() * sizeof(float)));
    if (!out_) Fail("Impossible d'écrire le fichier " + target_.string());
    frames_ += frames;
    return;
  }
  buffer_.resize(frames * 4);
  for (std::size_t i = 0; i < frames; ++i) {
    // The cast to uint16 keeps the two's-complement bits for the byte split.
    const auto l = std::uint16_t(PcmSample(left[i]));
    const auto r = std::uint16_t(PcmSample(right[i]));
    buffer_[4 * i] = char(l & 0xFF);
    buffer_[4 * i + 1] = char(l >> 8);
    buffer_[4 * i + 2] = char(r & 0xFF);
    buffer_[4 * i + 3] = char(r >> 8);
  }
  out_.write(buffer_.data(), std::streamsize(buffer_.size()));
  if (!out_) Fail("Impossible d'écrire le fichier " + target_.string());
  frames_ += frames;
}

// Reads the floating-point audio back and writes it scaled as 16-bit samples.
bool WavFileWriter::Convert() {
  // Closing flushes the floats before they are read back. The same stream is then reused for
  // target.tmp.
  out_.close();
  std::ifstream in(floats_, std::ios::binary);
  out_.open(temporary_, std::ios::binary | std::ios::trunc);
  if (!in || !out_) return false;
  // A peak of 0.2 gives a gain of about 4.46. A peak of 0.001 would give 891, capped at 100.
  // Silence keeps a gain of 1.
  const float gain = peak_ > 0.0f ? std::min(MaxGain, NormalPeak / peak_) : 1.0f;
  const auto header = WavHeader(rate_, frames_);
  out_.write(header.data(), std::streamsize(header.size()));
  std::vector<float> block(8192);
  // Counts samples, not frames: a full block of 8192 samples is 4096 frames.
  for (std::uint64_t left = frames_ * 2; left > 0;) {
    const auto n = std::size_t(std::min<std::uint64_t>(left, block.size()));
    // A short read makes Finish fail.
    if (!in.read(reinterpret_cast<char*>(block.data()), std::streamsize(n * sizeof(float)))) return false;
    buffer_.resize(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
      const auto v = std::uint16_t(PcmSample(block[i] * gain));
      buffer_[2 * i] = char(v & 0xFF);
      buffer_[2 * i + 1] = char(v >> 8);
    }
    out_.write(buffer_.data(), std::streamsize(buffer_.size()));
    left -= n;
  }
  out_.flush();
  return bool(out_);
}

bool WavFileWriter::Finish() {
  // A second call only reports the first call's outcome.
  if (done_) return Ok();
  if (Ok() && normalize_) {
    if (!Convert()) Fail("Impossible d'écrire le fichier " + target_.string());
    std::error_code ec;
    // The float file is removed whether or not the conversion worked.
    std::filesystem::remove(floats_, ec);
  } else if (Ok()) {
    const auto header = WavHeader(rate_, frames_);
    out_.seekp(0);
    out_.write(header.data(), std::streamsize(header.size()));
    out_.flush();
    if (!out_) Fail("Impossible d'écrire le fichier " + target_.string());
  }
  out_.close();
  if (Ok()) {
    std::error_code ec;
    std::filesystem::rename(temporary_, target_, ec);
    if (ec) Fail(CreateFailedMessage(target_.string()));
  }
  if (!Ok()) {
    std::error_code ec;
    // On any failure the target is left as it was, and only the temporary file goes.
    std::filesystem::remove(temporary_, ec);
  }
  done_ = true;
  return Ok();
}

void WavFileWriter::Abandon() {
  if (out_.is_open()) out_.close();
  std::error_code ec;
  std::filesystem::remove(temporary_, ec);
  std::filesystem::remove(floats_, ec);
  done_ = true;
}

}  // namespace sonavel
