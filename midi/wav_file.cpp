#include "midi/wav_file.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "files/descriptor_io.h"
#include "files/file_error.h"
#include "files/limits.h"

namespace sonavel {
namespace {


void PutLe(std::vector<char>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A file without a name in folder, for the floating-point audio: it goes with its descriptor,
// however the program ends.
int OpenScratchFile(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = folder + "/.sonavel-audio-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

std::uint64_t FreeBytes(const std::string& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return UINT64_MAX;  // unknown: the writes will tell
  return std::uint64_t(info.f_bavail) * info.f_frsize;
}

}  // namespace

std::vector<char> WavHeader(int sampleRate, std::uint64_t frames) {
  const std::uint64_t data = std::min<std::uint64_t>(frames * 4, MaxWavDataBytes);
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
  if (!(value == value)) return 0;  // not a number
  const float clipped = std::clamp(value, -1.0f, 1.0f);
  return std::int16_t(std::lround(clipped * 32767.0f));
}

WavFileWriter::WavFileWriter(std::filesystem::path target, int sampleRate, bool normalize)
    : target_(std::move(target)), out_(target_.string()), rate_(sampleRate), normalize_(normalize) {
  if (sampleRate <= 0) {
    Fail({MessageId::BadSampleRate});
    return;
  }
  if (!out_.Ok()) {
    Fail(out_.Failure());
    return;
  }
  if (normalize_) {
    // Beside the target, on the disk whose free space Expect weighs; a stream's in the temporary folder.
    const std::string folder =
        out_.Streaming() ? std::filesystem::temp_directory_path().string() : FolderOf(out_.WrittenPath());
    floats_ = OpenScratchFile(folder);
    if (floats_ < 0) FailWriting(errno);
    return;
  }
  // The size is rewritten by Finish; a stream cannot be rewound, so it is told the largest size, as
  // streamed WAV files are.
  const auto header = WavHeader(rate_, out_.Streaming() ? MaxWavDataBytes / 4 : 0);
  if (!out_.Write(std::string_view(header.data(), header.size()))) Fail(out_.Failure());
}

WavFileWriter::~WavFileWriter() {
  if (!done_) Abandon();
  if (floats_ >= 0) ::close(floats_);
}

void WavFileWriter::Fail(const Message& what) {
  if (!failure_) failure_ = what;
}

void WavFileWriter::FailWriting(int systemError) { Fail(CreateFailed(target_.string(), systemError)); }

bool WavFileWriter::Expect(std::uint64_t frames) {
  if (!Ok()) return false;
  if (frames > MaxWavDataBytes / 4) {
    Fail({MessageId::WavTooLarge});
    return false;
  }
  const std::uint64_t pcm = 44 + frames * 4;
  if (normalize_ && out_.Streaming()) {
    if (frames * 8 > FreeBytes(std::filesystem::temp_directory_path().string())) FailWriting(ENOSPC);
  } else if (!out_.Streaming()) {
    // Both temporary files live beside the target until Finish: the audio as floats, then as PCM.
    if ((normalize_ ? frames * 8 : 0) + pcm > FreeBytes(FolderOf(out_.WrittenPath()))) FailWriting(ENOSPC);
  }
  return Ok();
}

void WavFileWriter::Write(const float* left, const float* right, std::size_t frames) {
  if (!Ok() || done_) return;
  if ((frames_ + frames) * 4 > MaxWavDataBytes) {
    Fail({MessageId::WavTooLarge});
    return;
  }
  if (normalize_) {
    std::vector<float> interleaved(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
      interleaved[2 * i] = left[i] == left[i] ? left[i] : 0.0f;
      interleaved[2 * i + 1] = right[i] == right[i] ? right[i] : 0.0f;
      peak_ = std::max({peak_, std::abs(interleaved[2 * i]), std::abs(interleaved[2 * i + 1])});
    }
    const int error =
        WriteFully(floats_, reinterpret_cast<const char*>(interleaved.data()), interleaved.size() * sizeof(float));
    if (error != 0) FailWriting(error);
    frames_ += frames;
    return;
  }
  buffer_.resize(frames * 4);
  for (std::size_t i = 0; i < frames; ++i) {
    const auto l = std::uint16_t(PcmSample(left[i]));
    const auto r = std::uint16_t(PcmSample(right[i]));
    buffer_[4 * i] = char(l & 0xFF);
    buffer_[4 * i + 1] = char(l >> 8);
    buffer_[4 * i + 2] = char(r & 0xFF);
    buffer_[4 * i + 3] = char(r >> 8);
  }
  if (!out_.Write(std::string_view(buffer_.data(), buffer_.size()))) Fail(out_.Failure());
  frames_ += frames;
}

// Reads the floating-point audio back and writes it scaled as 16-bit samples.
bool WavFileWriter::Convert(const std::function<bool()>& keepGoing) {
  if (::lseek(floats_, 0, SEEK_SET) != 0) {
    FailWriting(errno);
    return false;
  }
  const float gain = peak_ > 0.0f ? std::min(MaxGain, NormalPeak / peak_) : 1.0f;
  const auto header = WavHeader(rate_, frames_);
  if (!out_.Write(std::string_view(header.data(), header.size()))) {
    Fail(out_.Failure());
    return false;
  }
  std::vector<float> block(65536);
  for (std::uint64_t left = frames_ * 2; left > 0;) {
    if (keepGoing && !keepGoing()) {
      Fail({MessageId::RenderingInterrupted});
      return false;
    }
    const auto n = std::size_t(std::min<std::uint64_t>(left, block.size()));
    if (const int error = ReadFully(floats_, reinterpret_cast<char*>(block.data()), n * sizeof(float)); error != 0) {
      FailWriting(error);
      return false;
    }
    buffer_.resize(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
      const auto v = std::uint16_t(PcmSample(block[i] * gain));
      buffer_[2 * i] = char(v & 0xFF);
      buffer_[2 * i + 1] = char(v >> 8);
    }
    if (!out_.Write(std::string_view(buffer_.data(), buffer_.size()))) {
      Fail(out_.Failure());
      return false;
    }
    left -= n;
  }
  return true;
}

bool WavFileWriter::Finish(const std::function<bool()>& keepGoing) {
  if (done_) return Ok();
  if (Ok() && normalize_) {
    Convert(keepGoing);
  } else if (Ok() && !out_.Streaming()) {
    const auto header = WavHeader(rate_, frames_);
    if (!out_.WriteAt(0, std::string_view(header.data(), header.size()))) Fail(out_.Failure());
  }
  if (Ok() && !out_.Commit()) Fail(out_.Failure());
  if (!Ok()) out_.Abandon();
  if (floats_ >= 0) ::close(floats_);
  floats_ = -1;
  done_ = true;
  return Ok();
}

void WavFileWriter::Abandon() {
  out_.Abandon();
  if (floats_ >= 0) ::close(floats_);
  floats_ = -1;
  done_ = true;
}

}  // namespace sonavel
