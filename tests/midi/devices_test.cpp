#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <atomic>
#include <bitset>
#include <chrono>
#include <thread>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <alsa/asoundlib.h>

#include "midi/devices/alsa_backend.h"
#include "midi/devices/backend_factory.h"
#include "midi/devices/fluidsynth/fluid_log.h"
#include "midi/devices/fluidsynth/fluidsynth_backend.h"
#include "midi/devices/fluidsynth/output_limiter.h"
#include "midi/devices/fluidsynth/soundfont_check.h"
#include "midi/recording_backend.h"
#include "midi/tmidi.h"

namespace sonavel {
namespace {

// --- Choosing the output by name

struct NameCase {
  std::vector<const char*> args;
  const char* environment;  // nullptr: unset
  const char* setting;
  const char* expected;
};

TEST(MidiBackendName, OptionThenEnvironmentThenSettingThenEmbedded) {
  const NameCase cases[] = {
      {{"sonavel"}, nullptr, "", "embedded"},
      {{"sonavel", "a.snv"}, nullptr, "alsa:FLUID", "alsa:FLUID"},
      {{"sonavel"}, "recording", "alsa:FLUID", "recording"},
      {{"sonavel"}, "", "alsa:FLUID", "alsa:FLUID"},
      {{"sonavel", "--midi-out", "alsa:Synth", "a.snv"}, "recording", "embedded", "alsa:Synth"},
      {{"sonavel", "--midi-out=recording"}, "embedded", "", "recording"},
      {{"sonavel", "--midi-out=alsa:A", "--midi-out", "embedded"}, nullptr, "", "embedded"},
      {{"sonavel", "--midi-out"}, nullptr, "", ""},  // no value: an unknown name
  };
  for (const auto& c : cases) {
    const std::string environment = c.environment ? c.environment : "";
    EXPECT_EQ(ChosenMidiBackendName(static_cast<int>(c.args.size()), c.args.data(), environment, c.setting), c.expected)
        << c.args.size() << " arguments, setting " << c.setting;
  }
}

TEST(MidiBackendName, OptionIsTakenOutOfTheArguments) {
  const char* args[] = {"sonavel", "--midi-out", "recording", "a.snv", "--midi-out=embedded", "b.snv"};
  EXPECT_EQ(ArgsWithoutMidiOut(6, args), (std::vector<std::string>{"sonavel", "a.snv", "b.snv"}));
}

TEST(MidiBackendName, KnownNames) {
  for (const char* name : {"embedded", "recording", "alsa", "alsa:", "alsa:FLUID Synth"}) {
    EXPECT_TRUE(IsMidiBackendName(name)) << name;
  }
  for (const char* name : {"", "Embedded", "jack", "alsa-FLUID", "record"}) {
    EXPECT_FALSE(IsMidiBackendName(name)) << name;
  }
}

TEST(MidiBackendFactory, UnknownNameHasNoInstrument) {
  TMidi midi{MakeMidiBackend("jack")};
  EXPECT_FALSE(midi.OpenDevice());
  EXPECT_EQ(midi.OpenResult, -1);
}

TEST(MidiBackendFactory, RecordingOpensAndKeepsTheMessages) {
  auto backend = MakeMidiBackend("recording");
  auto* recorder = dynamic_cast<RecordingBackend*>(backend.get());
  ASSERT_NE(recorder, nullptr);
  TMidi midi{std::move(backend)};
  EXPECT_TRUE(midi.OpenDevice());
  EXPECT_EQ(midi.OpenResult, 0);
  EXPECT_EQ(recorder->Events().size(), 32u);
}

// --- ALSA sequencer ports

TEST(AlsaBackend, PortThatDoesNotExistIsNoInstrumentAndNeverCrashes) {
  // On a machine without a sequencer the client cannot open at all; with one, no port has this name.
  TMidi midi{MakeMidiBackend("alsa:no port is called like this 7f3a")};
  EXPECT_FALSE(midi.OpenDevice());
  EXPECT_EQ(midi.OpenResult, -1);
  midi.AllNotesOff(1);
  midi.CloseDevice();
}

TEST(AlsaBackend, OpenWithoutAMatchingPortIsRefusedNotThrown) {
  AlsaBackend backend("no port is called like this 7f3a");
  EXPECT_EQ(backend.OpenDefault(), AlsaBackend::CannotOpen);
  backend.Send(0x7BB0);  // dropped
  backend.Close();
  for (const auto& name : ListAlsaPorts()) EXPECT_FALSE(name.empty());
}

TEST(AlsaBackend, NotOpenItSchedulesNothingAndStaysQuiet) {
  AlsaBackend backend("no port is called like this 7f3a");
  EXPECT_FALSE(backend.Schedules());
  EXPECT_TRUE(backend.Alive());
  backend.SendAt(0x3C90, SteadyNowUs() + 1'000);  // dropped
  backend.DropScheduled();
}

// The names are the ones users have written in their settings ("sortie") and command lines
// (--midi-out alsa:PORT): the listing must give the same text, and the address read back from it.
TEST(AlsaBackend, ListedNamesKeepTheirFormAndTheirAddress) {
  struct Case {
    const char* client;
    const char* port;
    int clientNumber, portNumber;
    const char* name;
  };
  const Case cases[] = {{"Midi Through", "Midi Through Port-0", 14, 0, "Midi Through:Midi Through Port-0 14:0"},
                        {"FLUID Synth (1234)", "Synth input port (1234:0)", 128, 0,
                         "FLUID Synth (1234):Synth input port (1234:0) 128:0"},
                        {"USB Keys", "USB Keys MIDI 1", 24, 3, "USB Keys:USB Keys MIDI 1 24:3"},
                        {"", "", 255, 255, ": 255:255"}};
  for (const auto& c : cases) {
    const std::string name = AlsaPortName(c.client, c.port, c.clientNumber, c.portNumber);
    EXPECT_EQ(name, c.name);
    int client = -1, port = -1;
    ASSERT_TRUE(AlsaAddressOfPortName(name, client, port)) << name;
    EXPECT_EQ(client, c.clientNumber) << name;
    EXPECT_EQ(port, c.portNumber) << name;
  }
}

TEST(AlsaBackend, OnlyPortsThatPlayMidiAndAcceptWritersAreListed) {
  constexpr unsigned writable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
  struct Case {
    const char* what;
    unsigned type, capabilities;
    bool listed;
  };
  const Case cases[] = {
      {"a hardware device", SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE, writable, true},
      {"a software synthesizer", SND_SEQ_PORT_TYPE_SYNTH, writable | SND_SEQ_PORT_CAP_READ, true},
      {"another program's input", SND_SEQ_PORT_TYPE_APPLICATION, writable, true},
      {"an output only (a keyboard's keys)", SND_SEQ_PORT_TYPE_MIDI_GENERIC,
       SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, false},
      {"writable but not by subscription", SND_SEQ_PORT_TYPE_MIDI_GENERIC, SND_SEQ_PORT_CAP_WRITE, false},
      {"the sequencer's timer, not musical", SND_SEQ_PORT_TYPE_SPECIFIC, writable, false},
      {"no type at all", 0, writable, false},
  };
  for (const auto& c : cases) EXPECT_EQ(AlsaPortTakesMidi(c.type, c.capabilities), c.listed) << c.what;
}

TEST(AlsaBackend, PortAddressesAreReadFromTheListedNames) {
  struct Case {
    const char* name;
    bool ok;
    int client, port;
  };
  const Case cases[] = {{"Midi Through:Midi Through Port-0 14:0", true, 14, 0},
                        {"FLUID Synth (1234):Synth input port (1234:0) 128:0", true, 128, 0},
                        {"no address", false, 0, 0},
                        {"Bad 1x:0", false, 0, 0},
                        {"Bad 12:", false, 0, 0},
                        {"Long 1234:0", false, 0, 0}};
  for (const auto& c : cases) {
    int client = 0, port = 0;
    EXPECT_EQ(AlsaAddressOfPortName(c.name, client, port), c.ok) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(client, c.client) << c.name;
    EXPECT_EQ(port, c.port) << c.name;
  }
}

// The bytes TMidi builds become the same messages as sequencer events.
TEST(AlsaBackend, ShortMessagesBecomeSequencerEvents) {
  snd_seq_event_t e;
  ASSERT_TRUE(EncodeAlsaEvent(0x403C91, e));  // note-on, channel 2, key 60, velocity 64
  EXPECT_EQ(e.type, SND_SEQ_EVENT_NOTEON);
  EXPECT_EQ(e.data.note.channel, 1);
  EXPECT_EQ(e.data.note.note, 60);
  EXPECT_EQ(e.data.note.velocity, 64);
  ASSERT_TRUE(EncodeAlsaEvent(0x007BB0, e));  // all notes off, channel 1
  EXPECT_EQ(e.type, SND_SEQ_EVENT_CONTROLLER);
  EXPECT_EQ(e.data.control.param, 123u);
  EXPECT_EQ(e.data.control.value, 0);
  ASSERT_TRUE(EncodeAlsaEvent(0x0013CF, e));  // program 20, channel 16
  EXPECT_EQ(e.type, SND_SEQ_EVENT_PGMCHANGE);
  EXPECT_EQ(e.data.control.channel, 15);
  EXPECT_EQ(e.data.control.value, 19);
  struct Bend {
    std::uint32_t packed;
    int value;
  };
  for (const Bend& b : {Bend{0x4000E0, 0}, Bend{0x0000E0, -8192}, Bend{0x7F7FE0, 8191}}) {
    ASSERT_TRUE(EncodeAlsaEvent(b.packed, e));
    EXPECT_EQ(e.type, SND_SEQ_EVENT_PITCHBEND);
    EXPECT_EQ(e.data.control.value, b.value) << std::hex << b.packed;
  }
  EXPECT_FALSE(EncodeAlsaEvent(0x0000F0, e)) << "not a channel message";
}

TEST(AlsaBackend, EncodesAWholeSystemExclusiveMessage) {
  snd_seq_event_t e;
  const std::vector<std::uint8_t> message = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  ASSERT_TRUE(EncodeAlsaSysEx(message, e));
  EXPECT_EQ(e.type, SND_SEQ_EVENT_SYSEX);
  EXPECT_EQ(e.flags & SND_SEQ_EVENT_LENGTH_MASK, SND_SEQ_EVENT_LENGTH_VARIABLE);
  ASSERT_EQ(e.data.ext.len, message.size());
  const auto* bytes = static_cast<const std::uint8_t*>(e.data.ext.ptr);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + e.data.ext.len), message);
  for (const std::vector<std::uint8_t>& refused :
       {std::vector<std::uint8_t>{0x7E, 0xF7}, {0xF0, 0x7E}, {0xF0, 0x80, 0xF7}, {0xF0}}) {
    EXPECT_FALSE(EncodeAlsaSysEx(refused, e)) << refused.size();
  }
}

// --- The embedded synthesizer

// A soundfont that cannot be used never stops the embedded synthesizer: the default one plays in
// its place, or nothing, and the notice names it with the reason, once.
TEST(FluidSynthBackend, AnUnusableSoundFontIsReplacedOrLeavesSilence) {
  const auto dir = std::filesystem::temp_directory_path();
  const auto notSf2 = dir / "sonavel-not-a-soundfont.sf2";
  std::ofstream(notSf2) << "RIFF0000WAVEfmt ";
  const struct {
    std::string font, fallback, plays, said;
  } cases[] = {
      {"/nonexistent/sonavel.sf2", DefaultSoundFont, DefaultSoundFont,
       "Ne peut charger la banque de sons /nonexistent/sonavel.sf2 : fichier ou dossier introuvable ; la banque par "
       "défaut " + std::string(DefaultSoundFont) + " est utilisée"},
      {notSf2.string(), "", notSf2.string(),
       "Ne peut charger la banque de sons " + notSf2.string() +
           " : ce n'est pas une banque de sons SoundFont ; rien ne sera entendu"},
  };
  for (const auto& c : cases) {
    FluidSynthBackend::Options options;
    options.SoundFont = c.font;
    options.FallbackSoundFont = c.fallback;
    options.Audio = false;
    options.CacheFolder.clear();
    auto owned = std::make_unique<FluidSynthBackend>(options);
    FluidSynthBackend& synth = *owned;
    TMidi midi{std::move(owned)};
    ASSERT_TRUE(midi.OpenDevice()) << c.font;
    EXPECT_EQ(midi.OpenResult, 0) << c.font;
    EXPECT_EQ(synth.WaitUntilLoaded(), c.plays != c.font) << c.font;
    EXPECT_EQ(synth.SoundFont(), c.plays);
    EXPECT_EQ(synth.TakeNotice(), c.said);
    EXPECT_EQ(synth.TakeNotice(), "") << "said once";
    midi.CloseDevice();
  }
  std::filesystem::remove(notSf2);
  EXPECT_EQ(SoundFontProblem(DefaultSoundFont), "");
}

// The energy of a signal at one frequency (Goertzel).
double EnergyAt(const std::vector<float>& samples, double frequency, double rate) {
  const double w = 2.0 * std::numbers::pi * frequency / rate;
  const double coefficient = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (float x : samples) {
    const double s0 = x + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

class EmbeddedSynth : public ::testing::Test {
 protected:
  static constexpr double kRate = 44100.0;

  void SetUp() override {
    if (!std::filesystem::exists(DefaultSoundFont)) {
      GTEST_SKIP() << "no General MIDI soundfont at " << DefaultSoundFont << " (Debian: fluid-soundfont-gm)";
    }
    FluidSynthBackend::Options options;
    options.Audio = false;
    options.SampleRate = kRate;
    auto backend = std::make_unique<FluidSynthBackend>(options);
    synth_ = backend.get();
    midi_ = std::make_unique<TMidi>(std::move(backend));
    ASSERT_TRUE(midi_->OpenDevice());
    ASSERT_EQ(midi_->OpenResult, 0);
  }

  std::vector<float> Render(double seconds) {
    const int frames = static_cast<int>(seconds * kRate);
    std::vector<float> left(frames), right(frames);
    for (int done = 0; done < frames; done += 512) {
      const int n = std::min(512, frames - done);
      synth_->Render(left.data() + done, right.data() + done, n);
    }
    return left;
  }

  FluidSynthBackend* synth_ = nullptr;
  std::unique_ptr<TMidi> midi_;
};

TEST_F(EmbeddedSynth, NoteWithABendReallySounds) {
  // Sent before the soundfont has loaded: it waits and is played once it has.
  midi_->NoteOn(1, 9, 3, 64, 21.506);
  ASSERT_TRUE(synth_->WaitUntilLoaded());
  const auto samples = Render(0.4);
  double peak = 0.0;
  for (float x : samples) peak = std::max(peak, static_cast<double>(std::abs(x)));
  EXPECT_GT(peak, 0.01);
}

TEST_F(EmbeddedSynth, BendRangeIsTwoSemitones) {
  ASSERT_TRUE(synth_->WaitUntilLoaded());
  midi_->ProgramChange(1, 74);  // flute: a strong fundamental
  // A3 (440 Hz) bent up by 200 cents, the top of the range, must sound as B3 (493.88 Hz).
  midi_->NoteOn(1, 9, 3, 64, 199.9);
  const auto samples = Render(0.5);
  const std::vector<float> tail(samples.begin() + samples.size() / 4, samples.end());
  const double atB = EnergyAt(tail, 493.88, kRate);
  EXPECT_GT(atB, 10.0 * EnergyAt(tail, 440.0, kRate));
  EXPECT_GT(atB, 10.0 * EnergyAt(tail, 466.16, kRate)) << "a range of one semitone";
  EXPECT_GT(atB, 10.0 * EnergyAt(tail, 523.25, kRate)) << "a range of three semitones";
}

TEST_F(EmbeddedSynth, ChannelTenPlaysPitchesNotDrums) {
  ASSERT_TRUE(synth_->WaitUntilLoaded());
  midi_->ProgramChange(10, 74);
  midi_->NoteOn(10, 9, 3, 64, 0.0);
  const auto samples = Render(0.5);
  const std::vector<float> tail(samples.begin() + samples.size() / 4, samples.end());
  EXPECT_GT(EnergyAt(tail, 440.0, kRate), 10.0 * EnergyAt(tail, 415.30, kRate));
}

// A system-exclusive message reaches the synthesizer itself: an octave tuning of channel 1 that
// raises every A by 50 cents sounds A3 at 452.9 Hz.
TEST_F(EmbeddedSynth, ASystemExclusiveTuningIsHeard) {
  ASSERT_TRUE(synth_->WaitUntilLoaded());
  midi_->ProgramChange(1, 74);
  std::vector<std::uint8_t> tuning = {0x7F, 0x7F, 0x08, 0x08, 0x00, 0x00, 0x01};  // real time, channel 1
  for (int pitchClass = 0; pitchClass < 12; ++pitchClass) tuning.push_back(pitchClass == 9 ? 64 + 50 : 64);
  midi_->SystemExclusive(tuning);
  midi_->NoteOn(1, 9, 3, 64, 0.0);
  const auto samples = Render(0.5);
  const std::vector<float> tail(samples.begin() + samples.size() / 4, samples.end());
  EXPECT_GT(EnergyAt(tail, 452.89, kRate), 10.0 * EnergyAt(tail, 440.0, kRate));
}

// A general MIDI reset would give channel 10 back to percussion (and read the drums' samples on
// the audio thread): it leaves the synthesizer as it is.
TEST_F(EmbeddedSynth, AResetLeavesChannelTenPlayingPitches) {
  ASSERT_TRUE(synth_->WaitUntilLoaded());
  midi_->ProgramChange(10, 74);
  midi_->SystemExclusive(std::vector<std::uint8_t>{0x7E, 0x7F, 0x09, 0x01});
  midi_->NoteOn(10, 9, 3, 64, 0.0);
  const auto samples = Render(0.5);
  const std::vector<float> tail(samples.begin() + samples.size() / 4, samples.end());
  EXPECT_GT(EnergyAt(tail, 440.0, kRate), 10.0 * EnergyAt(tail, 415.30, kRate));
}

TEST_F(EmbeddedSynth, AllNotesOffEndsTheNote) {
  ASSERT_TRUE(synth_->WaitUntilLoaded());
  midi_->ProgramChange(1, 74);
  midi_->NoteOn(1, 9, 3, 64, 0.0);
  Render(0.3);
  midi_->AllNotesOff(1);
  const auto after = Render(1.5);
  double lastPeak = 0.0;
  for (auto it = after.end() - static_cast<long>(0.3 * kRate); it != after.end(); ++it) {
    lastPeak = std::max(lastPeak, static_cast<double>(std::abs(*it)));
  }
  EXPECT_LT(lastPeak, 1e-3);
}

// Sixteen voices at once, a brass section and a distorted guitar, each a wide chord held: the sum
// never passes the ceiling, so that nothing clips, and one voice alone is heard well above a
// whisper (the level a line has live and in its file).
TEST_F(EmbeddedSynth, SixteenVoicesNeverClipAndOneVoiceIsClearlyHeard) {
  ASSERT_TRUE(synth_->WaitUntilLoaded());
  for (const int program : {61, 30}) {
    for (int channel = 1; channel <= 16; ++channel) {
      midi_->ProgramChange(channel, program);
      midi_->NoteOn(channel, (channel * 7) % 12, std::int8_t(1 + channel / 4), 64, 0.0);
    }
    const auto chord = Render(1.5);
    float peak = 0.0f;
    for (float x : chord) peak = std::max(peak, std::abs(x));
    EXPECT_LE(peak, OutputLimiter::Ceiling + 1e-6f) << "program " << program;
    EXPECT_GT(peak, 0.5f) << "program " << program;
    for (int channel = 1; channel <= 16; ++channel) midi_->AllNotesOff(channel);
    Render(1.0);
  }
  midi_->ProgramChange(1, 57);
  midi_->NoteOn(1, 0, 3, 64, 0.0);
  const auto line = Render(1.0);
  float peak = 0.0f;
  for (float x : line) peak = std::max(peak, std::abs(x));
  EXPECT_GT(peak, 0.1f) << "one trumpet note, 20 dB below full scale or more";
}

}  // namespace
}  // namespace sonavel

namespace sonavel {
namespace {

// The limiter leaves what stays below its ceiling untouched, holds a loud burst under it, and gives
// the level back once the burst is over.
TEST(OutputLimiter, PassesQuietSoundHoldsLoudSoundAndRecovers) {
  constexpr double rate = 44100.0;
  const auto sine = [&](float amplitude, int frames) {
    std::vector<float> x(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) x[std::size_t(i)] = amplitude * float(std::sin(2 * std::numbers::pi * 440.0 * i / rate));
    return x;
  };
  OutputLimiter limiter(rate);
  auto quiet = sine(0.8f, 44100);
  auto quietRight = quiet;
  const auto original = quiet;
  limiter.Process(quiet.data(), quietRight.data(), int(quiet.size()));
  EXPECT_EQ(quiet, original);
  EXPECT_EQ(quietRight, original);

  auto loud = sine(3.0f, 22050);
  auto loudRight = sine(-2.0f, 22050);
  limiter.Process(loud.data(), loudRight.data(), int(loud.size()));
  for (std::size_t i = 0; i < loud.size(); ++i) {
    ASSERT_LE(std::abs(loud[i]), OutputLimiter::Ceiling + 1e-6f) << i;
    ASSERT_LE(std::abs(loudRight[i]), OutputLimiter::Ceiling + 1e-6f) << i;
  }
  auto after = sine(0.5f, 88200);
  auto afterRight = after;
  limiter.Process(after.data(), afterRight.data(), int(after.size()));
  float lastPeak = 0.0f;
  for (std::size_t i = after.size() - 4410; i < after.size(); ++i) lastPeak = std::max(lastPeak, std::abs(after[i]));
  EXPECT_GT(lastPeak, 0.49f) << "the level is given back within two seconds";
}

TEST(FluidSynthBackend, AudioDriverEitherStartsOrTheOpenIsRefused) {
  if (!std::filesystem::exists(DefaultSoundFont)) GTEST_SKIP() << "no soundfont at " << DefaultSoundFont;
  auto backend = std::make_unique<FluidSynthBackend>();
  FluidSynthBackend* synth = backend.get();
  TMidi midi{std::move(backend)};
  ASSERT_TRUE(midi.OpenDevice());
  // Without a sound device the synthesizer still opens, silent, on a clock of its own.
  EXPECT_EQ(midi.OpenResult, 0);
  EXPECT_EQ(synth->Audible(), !synth->AudioDriver().empty());
  EXPECT_EQ(synth->Silent(), !synth->Audible());
  EXPECT_TRUE(synth->Schedules());
  EXPECT_TRUE(synth->Alive());
  midi.NoteOn(1, 9, 3, 64, 0.0);
  midi.CloseDevice();
  EXPECT_FALSE(synth->Schedules());
}

// The silent audio thread pulls blocks at real-time pace: a stamped note-on takes effect at the
// chunk nearest its stamp on the steady clock, an unstamped one at once, a dropped one never.
TEST(FluidSynthBackend, StampedMessagesTakeEffectOnTheSampleClock) {
  if (!std::filesystem::exists(DefaultSoundFont)) GTEST_SKIP() << "no soundfont at " << DefaultSoundFont;
  FluidSynthBackend::Options options;
  options.SilentOnly = true;
  options.Calibration = false;
  auto backend = std::make_unique<FluidSynthBackend>(options);
  FluidSynthBackend* synth = backend.get();
  AppliedMessageLog log(256);
  synth->ObserveApplied(&log);
  TMidi midi{std::move(backend)};
  ASSERT_TRUE(midi.OpenDevice());
  ASSERT_TRUE(synth->WaitUntilLoaded());
  // The program's samples read beforehand, as every playback prepares them: reading them at the
  // note would take longer than its 40 ms of lead on a busy machine.
  synth->ReadProgram(0);
  const std::int64_t stamp = SteadyNowUs() + 40'000;
  midi.SetStamp(stamp);
  midi.NoteOn(1, 9, 3, 64, 0.0);
  midi.ClearStamp();
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  midi.SetStamp(SteadyNowUs() + 100'000);
  midi.NoteOn(2, 9, 3, 64, 0.0);  // dropped before its time
  midi.ClearStamp();
  midi.DropScheduled();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<AppliedMessageLog::Entry> applied;
  for (const auto& a : log.Entries()) {
    if ((a.Packed & 0xF0) == 0x90) applied.push_back(a);
  }
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0].Packed & 0x0F, 0u);
  const double frameUs = 1e6 / synth->SampleRate();
  const double at = double(synth->FrameZeroUs()) + double(applied[0].Frame) * frameUs;
  EXPECT_NEAR(at, double(stamp), FluidSynthBackend::ChunkFrames / 2 * frameUs + 1.0);
  EXPECT_EQ(applied[0].Frame % FluidSynthBackend::ChunkFrames, 0);
  midi.CloseDevice();
}

// A queue that cannot take more (nothing drains it) drops what does not fit at once, never waits.
TEST(FluidSynthBackend, AFullQueueDropsWithoutWaiting) {
  if (!std::filesystem::exists(DefaultSoundFont)) GTEST_SKIP() << "no soundfont at " << DefaultSoundFont;
  FluidSynthBackend::Options options;
  options.Audio = false;
  options.Calibration = false;
  FluidSynthBackend synth(options);
  ASSERT_EQ(synth.OpenDefault(), 0);
  ASSERT_TRUE(synth.WaitUntilLoaded());
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 40'000; ++i) synth.Send(0x403C90);
  synth.Send(0x7BB0);  // all notes off: taken by FluidSynth directly
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(synth.Backlog(), std::size_t(1) << 15);
  synth.Close();
}

// Offline, a burst of messages at one time is spread over the following chunks instead of
// overflowing FluidSynth's queue: every note is applied, in order.
TEST(FluidSynthBackend, ABurstBeyondOneChunkIsAppliedInTheFollowingChunks) {
  if (!std::filesystem::exists(DefaultSoundFont)) GTEST_SKIP() << "no soundfont at " << DefaultSoundFont;
  FluidSynthBackend::Options options;
  options.Audio = false;
  options.Calibration = false;
  FluidSynthBackend synth(options);
  ASSERT_EQ(synth.OpenDefault(), 0);
  ASSERT_TRUE(synth.WaitUntilLoaded());
  AppliedMessageLog log(1000);
  synth.ObserveApplied(&log);  // offline: nothing is applied until rendering
  constexpr int kNotes = 3 * FluidSynthBackend::MaxMessagesPerChunk / 2;
  for (int i = 0; i < kNotes; ++i) synth.Send(0x90u | std::uint32_t((40 + i % 40) << 8) | (64u << 16));
  std::vector<float> left(1024), right(1024);
  synth.Render(left.data(), right.data(), 1024);
  const auto applied = log.Entries();
  ASSERT_EQ(applied.size(), std::size_t(kNotes));
  EXPECT_EQ(applied.front().Frame, 0);
  EXPECT_EQ(applied.back().Frame, FluidSynthBackend::ChunkFrames);
  for (int i = 0; i < kNotes; ++i) EXPECT_EQ((applied[std::size_t(i)].Packed >> 8) & 0x7F, std::uint32_t(40 + i % 40));
  synth.Close();
}

}  // namespace
}  // namespace sonavel

namespace sonavel {
namespace {

// FluidSynth's messages go through the program: an error once, however often it comes; warnings
// and news counted, never printed; the synthesizer's own printing is off while the router lives.
TEST(FluidLogTest, EachErrorOnceTheRestCounted) {
  std::ostringstream out;
  {
    FluidLog log(out);
    for (int i = 0; i < 100000; ++i) fluid_log(FLUID_ERR, "Ringbuffer full, try increasing synth.polyphony!");
    fluid_log(FLUID_WARN, "a warning");
    fluid_log(FLUID_INFO, "some news");
    fluid_log(FLUID_PANIC, "the end");
    EXPECT_EQ(log.Quiet(), 99999u + 2u);
  }
  EXPECT_EQ(out.str(),
            "FluidSynth : Ringbuffer full, try increasing synth.polyphony!\n"
            "FluidSynth : the end\n"
            "FluidSynth : 100001 autres messages tus\n");
}

// System-exclusive messages go through the queue with the short ones: applied in the order sent,
// each at its chunk, the pool's buffers given back once applied or dropped.
TEST(FluidSynthBackend, SystemExclusiveMessagesAreAppliedInOrderWithTheShortOnes) {
  if (!std::filesystem::exists(DefaultSoundFont)) GTEST_SKIP() << "no soundfont at " << DefaultSoundFont;
  FluidSynthBackend::Options options;
  options.Audio = false;
  options.Calibration = false;
  FluidSynthBackend synth(options);
  ASSERT_EQ(synth.OpenDefault(), 0);
  ASSERT_TRUE(synth.WaitUntilLoaded());
  AppliedMessageLog log(4 * FluidSynthBackend::SysExSlots);
  synth.ObserveApplied(&log);
  // A real-time single-note tuning change (key 69 to itself) and a general MIDI reset.
  const std::vector<std::uint8_t> tuning = {0xF0, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 0x45, 0x45, 0x00, 0x00, 0xF7};
  const std::vector<std::uint8_t> reset = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  std::vector<float> left(256), right(256);
  const double chunkUs = FluidSynthBackend::ChunkFrames * 1e6 / synth.SampleRate();
  synth.Send(0x007BB0);
  synth.SendSysEx(tuning);
  synth.Send(0x403C90);
  synth.SendSysExAt(reset, std::int64_t(2 * chunkUs));  // the third chunk
  synth.SendSysEx(std::vector<std::uint8_t>{0xF0, 0x90, 0xF7});  // not one: never queued
  synth.SendSysEx(std::vector<std::uint8_t>(FluidSynthBackend::MaxSysExBytes + 1, 0x00));  // not one either
  synth.Render(left.data(), right.data(), 256);
  const auto applied = log.Entries();
  ASSERT_EQ(applied.size(), 4u);
  const struct {
    std::uint32_t packed;
    std::int64_t frame;
    std::uint32_t sysExBytes;
  } expected[] = {{0x007BB0, 0, 0}, {0xF0, 0, 12}, {0x403C90, 0, 0}, {0xF0, 2 * FluidSynthBackend::ChunkFrames, 6}};
  for (std::size_t i = 0; i < applied.size(); ++i) {
    EXPECT_EQ(applied[i].Packed, expected[i].packed) << i;
    EXPECT_EQ(applied[i].Frame, expected[i].frame) << i;
    EXPECT_EQ(applied[i].SysExBytes, expected[i].sysExBytes) << i;
  }

  // The pool holds SysExSlots messages between two renderings; beyond, offline, they are dropped,
  // and a rendering frees the pool again, as does dropping what was scheduled.
  for (int i = 0; i < FluidSynthBackend::SysExSlots + 3; ++i) synth.SendSysEx(reset);
  synth.Render(left.data(), right.data(), 64);
  EXPECT_EQ(log.Entries().size(), 4u + FluidSynthBackend::SysExSlots);
  synth.SendSysExAt(reset, std::int64_t(1e9));
  synth.DropScheduled();
  synth.Render(left.data(), right.data(), 64);
  for (int i = 0; i < FluidSynthBackend::SysExSlots; ++i) synth.SendSysEx(reset);
  synth.Render(left.data(), right.data(), 64);
  EXPECT_EQ(log.Entries().size(), 4u + 2 * FluidSynthBackend::SysExSlots);
  synth.ObserveApplied(nullptr);
  synth.Close();
}

// --- The samples of a program, read off the audio thread

// The bytes the calling thread has read from files so far (reading this count reads some hundred).
std::uint64_t BytesReadByThisThread() {
  std::ifstream io("/proc/thread-self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// A piece prepared on the trumpet; while it plays, its channel changes to the violin, which nothing
// prepared, and a note follows: the violin's samples are read on the sending thread, the audio thread
// reads nothing, and the note is heard on the violin. A program change alone reads nothing anywhere,
// and the piano that every channel starts on is never read.
TEST(FluidSynthBackend, AProgramChangeWhilePlayingReadsNothingOnTheAudioThread) {
  if (!std::filesystem::exists(DefaultSoundFont)) GTEST_SKIP() << "no soundfont at " << DefaultSoundFont;
  if (!std::ifstream("/proc/thread-self/io")) GTEST_SKIP() << "no per-thread reading counts here";
  FluidSynthBackend::Options options;
  options.Audio = false;
  options.Calibration = false;
  FluidSynthBackend synth(options);
  ASSERT_EQ(synth.OpenDefault(), 0);
  ASSERT_TRUE(synth.WaitUntilLoaded());
  constexpr int kTrumpet = 56, kViolin = 40, kFlute = 73;
  std::bitset<128> keys;
  keys.set(69);
  EXPECT_TRUE(synth.PrepareToPlay(kTrumpet, 1, keys, std::chrono::seconds(2)));
  EXPECT_TRUE(synth.ProgramRead(kTrumpet));

  // The audio thread: a period at a time, about at real-time pace.
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> rendered{0};
  std::vector<float> heard;
  heard.reserve(std::size_t(synth.SampleRate() * 3));
  std::uint64_t readByAudio = 0;
  std::thread audio([&] {
    const std::uint64_t start = BytesReadByThisThread();
    std::vector<float> left(256), right(256);
    while (!stop.load()) {
      synth.Render(left.data(), right.data(), 256);
      heard.insert(heard.end(), left.begin(), left.end());
      rendered.store(heard.size());
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    readByAudio = BytesReadByThisThread() - start;
  });
  synth.Send(0xC0u | (kTrumpet << 8));
  synth.Send(0x90u | (69u << 8) | (100u << 16));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const std::uint64_t before = BytesReadByThisThread();
  synth.Send(0xC0u | (kViolin << 8));
  synth.Send(0x80u | (69u << 8));
  synth.Send(0x90u | (64u << 8) | (100u << 16));
  const std::uint64_t readBySender = BytesReadByThisThread() - before;
  const std::size_t violinFrom = rendered.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  synth.Send(0xC1u | (kFlute << 8));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  stop = true;
  audio.join();

  EXPECT_LT(readByAudio, 4096u);
  EXPECT_GT(readBySender, 65536u) << "the violin's samples are read where the note was sent";
  EXPECT_TRUE(synth.ProgramRead(kViolin));
  EXPECT_FALSE(synth.ProgramRead(kFlute));
  EXPECT_FALSE(synth.ProgramRead(0));
  const std::size_t from = violinFrom + std::size_t(0.1 * synth.SampleRate());
  ASSERT_LT(from, heard.size());
  const std::vector<float> tail(heard.begin() + std::ptrdiff_t(from), heard.end());
  EXPECT_GT(EnergyAt(tail, 329.63, synth.SampleRate()), 10.0 * EnergyAt(tail, 440.0, synth.SampleRate()));
  synth.Close();
}

// The soundfont gone after it loaded: a program whose samples were read plays on; one that cannot
// be read is silenced, and said once.
TEST(FluidSynthBackend, AProgramThatCannotBeReadIsSilencedAndSaid) {
  const std::filesystem::path small = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (!std::filesystem::exists(small)) GTEST_SKIP() << "no soundfont at " << small;
  const auto folder = std::filesystem::temp_directory_path() / ("sonavel-unread-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto copy = folder / "banque.sf2";
  std::filesystem::copy_file(small, copy, std::filesystem::copy_options::overwrite_existing);
  FluidSynthBackend::Options options;
  options.SoundFont = copy.string();
  options.FallbackSoundFont = "";
  options.Audio = false;
  options.Calibration = false;
  FluidSynthBackend synth(options);
  ASSERT_EQ(synth.OpenDefault(), 0);
  ASSERT_TRUE(synth.WaitUntilLoaded());
  EXPECT_EQ(synth.TakeNotice(), "");
  synth.ReadProgram(73);
  std::filesystem::remove_all(folder);

  std::vector<float> left(8192), right(8192);
  const auto peak = [&] {
    double most = 0.0;
    for (int i = 0; i < 4; ++i) {
      synth.Render(left.data(), right.data(), int(left.size()));
      for (float x : left) most = std::max(most, double(std::abs(x)));
    }
    return most;
  };
  synth.Send(0xC0u | (40u << 8));
  synth.Send(0x90u | (69u << 8) | (100u << 16));
  EXPECT_LT(peak(), 1e-4);
  EXPECT_FALSE(synth.ProgramRead(40));
  const std::string notice = synth.TakeNotice();
  EXPECT_NE(notice.find("Les sons de l'instrument 41 n'ont pu être lus"), std::string::npos) << notice;
  EXPECT_EQ(synth.TakeNotice(), "");
  synth.Send(0x80u | (69u << 8));
  synth.Send(0xC0u | (73u << 8));
  synth.Send(0x90u | (69u << 8) | (100u << 16));
  EXPECT_GT(peak(), 0.01);
  synth.Close();
}

}  // namespace
}  // namespace sonavel
