// The MIDI menu's audio command: the item, the file it writes, and what cancelling leaves behind.
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "commands_fixture.h"
#include "settings/ini_file.h"
#include "midi/devices/fluidsynth/output_limiter.h"
#include "midi/wav_file.h"
#include "midi/devices/fluidsynth/fluidsynth_backend.h"
#include "midi/offline_synth.h"
#include "midi/wav_file.h"

namespace sonavel::testing {
namespace {

// Renders silence into a real WAV file and keeps the short messages it is sent: the window's
// rendering, its file and its questions, without a soundfont.
class SilentWavSynth : public OfflineFileSynth {
 public:
  static constexpr int Rate = 44100;
  SilentWavSynth(const std::string& path, std::vector<std::uint32_t>& sent) : wav_(path, Rate), sent_(sent) {}
  int OutputCount() override { return 1; }
  int OpenDefault() override { return 0; }
  void Close() override {}
  void Send(std::uint32_t packed) override { sent_.push_back(packed); }
  void RenderUntil(std::int64_t timeUs) override {
    const auto until = std::uint64_t(std::max<std::int64_t>(timeUs, 0) * Rate / 1'000'000);
    if (until <= wav_.Frames()) return;
    const std::vector<float> silence(until - wav_.Frames(), 0.0f);
    wav_.Write(silence.data(), silence.data(), silence.size());
  }
  bool Expect(std::int64_t durationUs) override { return wav_.Expect(std::uint64_t(durationUs * Rate / 1'000'000)); }
  bool Ok() const override { return wav_.Ok(); }
  Message Failure() const override { return wav_.Failure(); }
  bool Finish(const std::function<bool()>& keepGoing) override { return wav_.Finish(keepGoing); }
  void Abandon() override { wav_.Abandon(); }
  std::uint64_t Frames() const override { return wav_.Frames(); }

 private:
  WavFileWriter wav_;
  std::vector<std::uint32_t>& sent_;
};

// The rendering tests keep to the raw soundfont: measuring an instrument takes many seconds.
class AudioMenuTest : public CommandsTest {
 protected:
  Environment MakeEnvironment() const override {
    Environment environment = CommandsTest::MakeEnvironment();
    environment.CalibrationAllowed = false;
    return environment;
  }
  static bool HaveSoundFont() { return QFileInfo::exists(QString::fromLatin1(DefaultSoundFont)); }
  // The window's renderings go to a SilentWavSynth, which keeps in sent_ what it is sent.
  void RenderSilently() {
    main_->SetRendererMaker([this](const std::string& path) { return std::make_unique<SilentWavSynth>(path, sent_); });
  }
  // Without a soundfont, the window's rendering is tested on silence.
  void RenderSilentlyWithoutASoundFont() {
    if (!HaveSoundFont()) RenderSilently();
  }
  std::vector<std::uint32_t> sent_;
  // The files left in the test folder, the tablatures aside.
  QStringList Written() const {
    QStringList files = QDir(dir_.path()).entryList(QDir::Files);
    files.removeIf([](const QString& name) { return name.endsWith(".snv"); });
    return files;
  }
};

struct WavInfo {
  int Channels = 0, Rate = 0, Bits = 0;
  qint64 Frames = 0;
  int Loudest = 0;
};

// Reads a canonical 44-byte-header PCM WAV file; nothing when the header is not one.
std::optional<WavInfo> ReadWav(const QByteArray& file) {
  if (file.size() < 44 || file.left(4) != "RIFF" || file.mid(8, 8) != "WAVEfmt " || file.mid(36, 4) != "data")
    return std::nullopt;
  const auto* bytes = reinterpret_cast<const uchar*>(file.constData());
  if (qFromLittleEndian<quint32>(bytes + 4) != quint32(file.size() - 8)) return std::nullopt;
  if (qFromLittleEndian<quint16>(bytes + 20) != 1) return std::nullopt;  // PCM
  const quint32 data = qFromLittleEndian<quint32>(bytes + 40);
  if (data != quint32(file.size() - 44)) return std::nullopt;
  WavInfo info;
  info.Channels = qFromLittleEndian<quint16>(bytes + 22);
  info.Rate = static_cast<int>(qFromLittleEndian<quint32>(bytes + 24));
  info.Bits = qFromLittleEndian<quint16>(bytes + 34);
  if (info.Channels <= 0 || info.Bits != 16) return info;
  info.Frames = data / (2 * info.Channels);
  for (qint64 at = 44; at + 1 < file.size(); at += 2)
    info.Loudest = std::max(info.Loudest, std::abs(int(qFromLittleEndian<qint16>(bytes + at))));
  return info;
}

TEST_F(AudioMenuTest, TheItemFollowsTheMidiExport) {
  QAction* item = main_->findChild<QAction*>("Enregistrerenaudio1");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), "Enregistrer en &audio");
  EXPECT_EQ(item->statusTip(), "Convertir la tablature en fichier audio WAV");
  EXPECT_EQ(item->property("helpContext"), main_->findChild<QAction*>("Enregistrer2")->property("helpContext"));
  // In the MIDI menu, just after the export.
  const QList<QAction*> items = main_->findChild<QMenu*>("MIDI1")->actions();
  const auto at = items.indexOf(main_->findChild<QAction*>("Enregistrer2"));
  ASSERT_GE(at, 0);
  ASSERT_LT(at + 1, items.size());
  EXPECT_EQ(items[at + 1], item);

  auto same = [&](const char* when) {
    EXPECT_EQ(item->isEnabled(), main_->findChild<QAction*>("Enregistrer2")->isEnabled()) << when;
  };
  same("no window");
  EXPECT_FALSE(item->isEnabled());
  TFGrille* first = New("2", "1");
  ASSERT_NE(first, nullptr);
  same("one window");
  EXPECT_TRUE(item->isEnabled());
  TFGrille* second = New("2", "1");
  ASSERT_NE(second, nullptr);
  second->Consort()->MarkSaved();
  main_->closeTablature();
  Settle();
  same("one of two closed");
  EXPECT_TRUE(item->isEnabled());
  first->Consort()->MarkSaved();
  main_->closeTablature();
  Settle();
  same("all closed");
  EXPECT_FALSE(item->isEnabled());
  // Triggered with no tablature (by its shortcut-less action), it does nothing.
  main_->renderAudio();
  EXPECT_TRUE(dialogs_.Requests().empty());
  EXPECT_TRUE(prompts_.Texts().empty());
}

TEST_F(AudioMenuTest, RendersTheTablatureAsPlaybackSoundsIt) {
  if (!HaveSoundFont()) GTEST_SKIP() << "soundfont absent: " << DefaultSoundFont;
  TFGrille* window = OpenSmall("air.snv");  // 3.5 beats at one beat a second
  ASSERT_NE(window, nullptr);
  // Playing when the command comes: it stops first.
  main_->play();
  ASSERT_TRUE(main_->PlaybackClock().Active());

  dialogs_.Script(FileChoice{Path("air"), 0});  // typed without extension
  main_->findChild<QAction*>("Enregistrerenaudio1")->trigger();
  EXPECT_FALSE(main_->PlaybackClock().Active());
  ASSERT_EQ(dialogs_.Requests().size(), 1u);
  EXPECT_EQ(dialogs_.Requests()[0].FileName, "air.wav");
  EXPECT_EQ(QDir(dialogs_.Requests()[0].Folder).canonicalPath(), QDir(dir_.path()).canonicalPath());
  ASSERT_EQ(dialogs_.Requests()[0].Filters.size(), 1);
  EXPECT_TRUE(dialogs_.Requests()[0].Filters[0].contains("*.wav"));
  EXPECT_EQ(prompts_.Texts(), std::vector<std::string>{PathStd("air.wav") + " enregistré"});
  EXPECT_EQ(Written(), QStringList{"air.wav"});  // no temporary left beside it

  const auto wav = ReadWav(Read("air.wav"));
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->Channels, 2);
  EXPECT_EQ(wav->Bits, 16);
  EXPECT_EQ(wav->Rate, 44100);
  // The columns at the tablature's own tempo, then the tail of two seconds.
  EXPECT_NEAR(double(wav->Frames) / wav->Rate, 3.5 + 2.0, 0.05);
  // At the level it sounds live, not normalized: well above a whisper, never clipped.
  EXPECT_GT(wav->Loudest, 3000);
  EXPECT_LE(wav->Loudest, PcmSample(OutputLimiter::Ceiling));

  // Every voice muted in the window: the same length, in silence.
  for (int row = 0; row < MuteListOf(window)->count(); ++row) MuteListOf(window)->item(row)->setCheckState(Qt::Checked);
  ASSERT_TRUE(window->Consort()->IsMuted(1) && window->Consort()->IsMuted(2));
  prompts_.Clear();
  dialogs_.Script(FileChoice{Path("muet.wav"), 0});
  main_->renderAudio();
  EXPECT_EQ(prompts_.Texts(), std::vector<std::string>{PathStd("muet.wav") + " enregistré"});
  const auto muted = ReadWav(Read("muet.wav"));
  ASSERT_TRUE(muted);
  EXPECT_EQ(muted->Frames, wav->Frames);
  EXPECT_EQ(muted->Loudest, 0);
  // The tablature itself is untouched.
  EXPECT_FALSE(window->Consort()->IsModified());
  EXPECT_EQ(window->Grid()->Cell(1, 2), "E-1");
}

// What the window hands the synthesizer is what playback sends: the tablature's own instrument on
// its voices, its notes at its own tempo, nothing of a muted voice.
TEST_F(AudioMenuTest, TheRenderingSendsWhatPlaybackSends) {
  RenderSilently();
  TFGrille* window = OpenSmall("air.snv");  // instrument 20, 3.5 beats at one beat a second
  ASSERT_NE(window, nullptr);
  MuteListOf(window)->item(1)->setCheckState(Qt::Checked);
  dialogs_.Script(FileChoice{Path("air.wav"), 0});
  main_->renderAudio();
  EXPECT_EQ(prompts_.Texts(), std::vector<std::string>{PathStd("air.wav") + " enregistré"});
  const auto wav = ReadWav(Read("air.wav"));
  ASSERT_TRUE(wav);
  EXPECT_NEAR(double(wav->Frames) / wav->Rate, 3.5 + 2.0, 0.05);
  std::vector<std::pair<int, int>> notes;  // channel, key
  std::vector<int> programs(16, -1);       // the last program of each channel
  for (const std::uint32_t m : sent_) {
    if ((m & 0xF0) == 0x90 && ((m >> 16) & 0x7F) != 0) notes.emplace_back(int(m & 0x0F) + 1, int((m >> 8) & 0x7F));
    if ((m & 0xF0) == 0xC0) programs[m & 0x0F] = int((m >> 8) & 0x7F) + 1;
  }
  EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{1, 69}, {1, 72}}));
  EXPECT_EQ(programs[0], 20);
  EXPECT_EQ(programs[1], 20);
}

// The rendering sounds at the diapason of the settings, as playback does: at 415 Hz, A3 sounds on the
// key below its own.
TEST_F(AudioMenuTest, TheRenderingTakesTheDiapason) {
  RenderSilently();
  main_->ReadSettings(IniFile::Parse("[Options]\ninstallées=1\n[Midi]\ndiapason=415\n"), PathStd("sonavel.ini"),
                      "/opt/sonavel/bin/sonavel");
  ASSERT_NE(OpenSmall("air.snv"), nullptr);
  dialogs_.Script(FileChoice{Path("la415.wav"), 0});
  main_->renderAudio();
  std::vector<int> keys;
  for (const std::uint32_t m : sent_)
    if ((m & 0xF0) == 0x90 && ((m >> 16) & 0x7F) != 0) keys.push_back(int((m >> 8) & 0x7F));
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.front(), 68);
}

TEST_F(AudioMenuTest, CancellingLeavesNoFile) {
  RenderSilentlyWithoutASoundFont();
  TFGrille* window = OpenSmall("air.snv");
  ASSERT_NE(window, nullptr);
  const QByteArray before = "previous contents";
  Write("garde.wav", before);

  struct Case {
    const char* what;
    std::optional<FileChoice> choice;  // nothing: the save dialog is cancelled
    std::optional<Answer> replace;     // the answer to the replace question
    bool cancelProgress;
  } cases[] = {
      {"save dialog cancelled", std::nullopt, std::nullopt, false},
      {"replacing declined", FileChoice{Path("garde.wav"), 0}, Answer::No, false},
      {"rendering cancelled", FileChoice{Path("annule.wav"), 0}, std::nullopt, true},
      {"rendering over a file cancelled", FileChoice{Path("garde.wav"), 0}, Answer::Yes, true},
  };
  for (const Case& c : cases) {
    prompts_.Clear();
    if (c.choice) dialogs_.Script(*c.choice);
    if (c.replace) prompts_.Script(*c.replace);
    bool dialogSeen = false;
    if (c.cancelProgress) {
      // The progress dialog's Annuler, pressed as soon as the dialog shows.
      QTimer::singleShot(0, [this, &dialogSeen] {
        auto* progress = main_->findChild<QProgressDialog*>("DRenduAudio");
        if (!progress) return;
        dialogSeen = progress->isVisible() && progress->labelText() == "Rendu audio…";
        for (QPushButton* button : progress->findChildren<QPushButton*>()) {
          if (button->text() == "Annuler") button->click();
        }
      });
    }
    main_->RunCommand([this] { main_->renderAudio(); });
    EXPECT_EQ(dialogSeen, c.cancelProgress) << c.what;
    EXPECT_EQ(Written(), QStringList{"garde.wav"}) << c.what;
    EXPECT_EQ(Read("garde.wav"), before) << c.what;
    // Only the replace question, no message.
    EXPECT_EQ(prompts_.Texts().size(), c.replace ? 1u : 0u) << c.what;
  }
}

TEST_F(AudioMenuTest, AFileThatCannotBeCreatedIsSaidAndTheProgramGoesOn) {
  RenderSilentlyWithoutASoundFont();
  ASSERT_NE(OpenSmall("air.snv"), nullptr);
  dialogs_.Script(FileChoice{Path("absent/air.wav"), 0});
  main_->findChild<QAction*>("Enregistrerenaudio1")->trigger();
  EXPECT_EQ(prompts_.Texts(), std::vector<std::string>{"Ne peut créer le fichier " + PathStd("absent/air.wav") + " : fichier ou dossier introuvable"});
  EXPECT_TRUE(Written().isEmpty());
  EXPECT_FALSE(QDir(Path("absent")).exists());
  // The next command works.
  prompts_.Clear();
  dialogs_.Script(FileChoice{Path("air.wav"), 0});
  main_->findChild<QAction*>("Enregistrerenaudio1")->trigger();
  EXPECT_EQ(prompts_.Texts(), std::vector<std::string>{PathStd("air.wav") + " enregistré"});
}

}  // namespace
}  // namespace sonavel::testing
