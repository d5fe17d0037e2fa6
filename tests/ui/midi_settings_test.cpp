// The MIDI settings dialog of the Options menu: what it shows, what OK changes (the live output, the
// exports, the read-out, the settings file), what Cancel and a refused value leave alone.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <functional>

#include "commands_fixture.h"
#include "midi/devices/fluidsynth/fluidsynth_backend.h"
#include "settings/ini_file.h"
#include "ui/midi_settings_dialog.h"
#include "ui/pitch_readout.h"

namespace sonavel::testing {
namespace {

class MidiSettingsTest : public CommandsTest {
 protected:
  std::string IniPath() const { return PathStd("config/sonavel/sonavel.ini"); }
  // Starts as the program does, from a settings file holding text.
  void Start(const QByteArray& text) {
    QDir().mkpath(Path("config/sonavel"));
    Write("config/sonavel/sonavel.ini", "[Options]\ninstallées=1\n" + text);
    main_->ReadSettings(IniFile::Load(IniPath()), IniPath(), "/opt/sonavel/bin/sonavel");
    prompts_.Clear();
  }
  std::string Setting(const char* key) const { return IniFile::Load(IniPath()).Get("Midi", key).value_or("<none>"); }

  // Chooses Options, Réglages MIDI; act works on the dialog while it is shown, and closes it (a dialog
  // left open is cancelled, so that a failing test never hangs).
  void WithDialog(const std::function<void(QDialog&)>& act) {
    bool shown = false;
    QTimer::singleShot(0, [this, &act, &shown] {
      auto* dialog = main_->findChild<QDialog*>("ReglagesMidi");
      if (!dialog) return;
      shown = dialog->isVisible();
      act(*dialog);
      if (dialog->isVisible()) dialog->reject();
    });
    main_->findChild<QAction*>("RglagesMIDI1")->trigger();
    EXPECT_TRUE(shown);
  }
  template <typename T>
  static T* Field(QDialog& dialog, const char* name) {
    T* field = dialog.findChild<T*>(name);
    EXPECT_NE(field, nullptr) << name;
    return field;
  }
  static void SetMethod(QDialog& dialog, const char* method) {
    auto* combo = Field<QComboBox>(dialog, "AccordCombo");
    combo->setCurrentIndex(combo->findData(QString::fromLatin1(method)));
  }
  static void Type(QDialog& dialog, const char* name, const QString& text) { Field<QLineEdit>(dialog, name)->setText(text); }
  static void Ok(QDialog& dialog) { Field<QPushButton>(dialog, "OKBtn")->click(); }

  QString Readout() {
    QCoreApplication::processEvents();
    auto* label = main_->findChild<PitchReadoutLabel*>();
    return label ? label->text() : QString();
  }
  // Exports the active tablature as a user who takes what the export dialog proposes.
  QByteArray ExportAsProposed(const QString& name) {
    dialogs_.Script(std::nullopt);
    main_->exportMidi();
    if (dialogs_.Requests().empty()) return {};
    dialogs_.Script(FileChoice{Path(name), dialogs_.Requests().back().Filter});
    main_->exportMidi();
    return Read(name);
  }
};

TEST_F(MidiSettingsTest, TheItemFollowsTheTwoCheckItemsWithItsHintAndHelp) {
  auto* options = main_->findChild<QMenu*>("Options1");
  ASSERT_NE(options, nullptr);
  QStringList names;
  for (QAction* action : options->actions())
    if (!action->isSeparator()) names << action->objectName();
  EXPECT_EQ(names, (QStringList{"Barredoutilsddition1", "extensionsnv1", "RglagesMIDI1"}));
  QAction* item = main_->findChild<QAction*>("RglagesMIDI1");
  EXPECT_FALSE(item->statusTip().isEmpty());
  EXPECT_EQ(item->property("helpContext").toInt(), 1016);
  // Reached without a tablature open.
  EXPECT_TRUE(item->isEnabled());
}

TEST_F(MidiSettingsTest, TheDialogShowsTheCurrentSettings) {
  Start("[Midi]\naccord=mts\nétendue mpe=24\nmts appareil=5\ndiapason=415.25\nsortie=alsa:Synth\nbanque=/sons/orgue.sf2\n");
  WithDialog([](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Réglages MIDI");
    EXPECT_EQ(Field<QComboBox>(dialog, "AccordCombo")->currentData().toString(), "mts");
    EXPECT_EQ(Field<QLineEdit>(dialog, "DiapasonEdit")->text(), "415,25");
    EXPECT_EQ(Field<QLineEdit>(dialog, "EtendueMpeEdit")->text(), "24");
    EXPECT_EQ(Field<QLineEdit>(dialog, "AppareilMtsEdit")->text(), "5");
    // A port not there now is kept as the settings name it.
    EXPECT_EQ(Field<QComboBox>(dialog, "SortieCombo")->currentData().toString(), "alsa:Synth");
    EXPECT_EQ(Field<QLineEdit>(dialog, "BanqueEdit")->text(), "/sons/orgue.sf2");
    EXPECT_FALSE(Field<QLabel>(dialog, "ProchainDemarrage")->text().isEmpty());
    // The range serves MPE alone, the device the tuning standard's two methods.
    EXPECT_FALSE(Field<QLineEdit>(dialog, "EtendueMpeEdit")->isEnabled());
    EXPECT_TRUE(Field<QLineEdit>(dialog, "AppareilMtsEdit")->isEnabled());
    SetMethod(dialog, "mpe");
    EXPECT_TRUE(Field<QLineEdit>(dialog, "EtendueMpeEdit")->isEnabled());
    EXPECT_FALSE(Field<QLineEdit>(dialog, "AppareilMtsEdit")->isEnabled());
  });

  // The defaults, with no settings file.
  Start("");
  WithDialog([](QDialog& dialog) {
    EXPECT_EQ(Field<QComboBox>(dialog, "AccordCombo")->currentData().toString(), "bend");
    EXPECT_EQ(Field<QLineEdit>(dialog, "DiapasonEdit")->text(), "440");
    EXPECT_EQ(Field<QLineEdit>(dialog, "EtendueMpeEdit")->text(), "48");
    EXPECT_EQ(Field<QLineEdit>(dialog, "AppareilMtsEdit")->text(), "127");
    EXPECT_EQ(Field<QComboBox>(dialog, "SortieCombo")->currentIndex(), 0);
    EXPECT_EQ(Field<QLineEdit>(dialog, "BanqueEdit")->text(), "");
  });
}

// OK takes effect at once: the live output is set up for the method, the next export writes it, the
// read-out's frequencies follow the diapason, and the settings file holds the values.
TEST_F(MidiSettingsTest, OkChangesTheOutputTheExportsTheReadoutAndTheFile) {
  Start("");
  TFGrille* window = Make(Rows{{"1", "1"}, {"A3", "C4#-1"}, {"E3-1", "="}});
  ASSERT_NE(window, nullptr);
  window->Grid()->SetCursor(0, 1);
  EXPECT_TRUE(Readout().contains("440,00 Hz, ")) << Readout().toStdString();

  struct Case {
    const char* method;
    const char* diapason;
    const char* device;
    const char* iniDiapason;
    const char* readout;   // A3's frequency as the read-out says it
    QByteArray exported;   // bytes the next export carries
    QByteArray live;       // bytes the live output received when OK was pressed
  };
  const Case cases[] = {
      {"mpe", "415", "127", "415", "415,00 Hz (la3 = 415 Hz), ", QByteArray::fromHex("B0650000B0640600B0060F"),
       QByteArray::fromHex("B06500B06406B0060F")},
      {"mts", "432,5", "5", "432.5", "432,50 Hz (la3 = 432,5 Hz), ", QByteArray::fromHex("7F05080200"),
       QByteArray::fromHex("B06404B00600B06500B06403")},
      // From the tuning standard back to bends: its keys are made equal-tempered again.
      {"bend", "440", "5", "440", "440,00 Hz, ", QByteArray::fromHex("B0650000B0640000B00602"),
       QByteArray::fromHex("F07F05080200400000000001010000")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    backend_->Clear();
    prompts_.Clear();
    WithDialog([&c](QDialog& dialog) {
      SetMethod(dialog, c.method);
      Type(dialog, "DiapasonEdit", QString::fromUtf8(c.diapason));
      Type(dialog, "AppareilMtsEdit", QString::fromUtf8(c.device));
      Ok(dialog);
      EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_TRUE(prompts_.AskedList().empty());
    EXPECT_EQ(std::string(TuningMethodName(midi_->Tuning().Method)), c.method);
    const auto& bytes = backend_->Bytes();
    const QByteArray live(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    EXPECT_TRUE(live.contains(c.live)) << live.toHex().toStdString();
    EXPECT_TRUE(Readout().contains(QString::fromUtf8(c.readout))) << Readout().toStdString();
    const QByteArray file = ExportAsProposed(QString::fromUtf8(c.method) + ".mid");
    EXPECT_TRUE(file.contains(c.exported)) << file.toHex().toStdString();
    // Written at once, without waiting for the program's end.
    EXPECT_EQ(Setting("accord"), c.method);
    EXPECT_EQ(Setting("diapason"), c.iniDiapason);
    EXPECT_EQ(Setting("mts appareil"), c.device);
  }
}

TEST_F(MidiSettingsTest, CancelChangesNothing) {
  Start("[Midi]\naccord=bend\n");
  OpenSmall();
  const QByteArray before = Read("config/sonavel/sonavel.ini");
  backend_->Clear();
  WithDialog([](QDialog& dialog) {
    SetMethod(dialog, "mts1");
    Type(dialog, "DiapasonEdit", "466");
    Type(dialog, "AppareilMtsEdit", "3");
    Field<QComboBox>(dialog, "SortieCombo")->setCurrentIndex(1);
    Type(dialog, "BanqueEdit", "");
    Field<QPushButton>(dialog, "CancelBtn")->click();
    EXPECT_FALSE(dialog.isVisible());
  });
  EXPECT_EQ(Read("config/sonavel/sonavel.ini"), before);
  EXPECT_TRUE(backend_->Bytes().empty());
  EXPECT_EQ(midi_->Tuning(), TuningSetup{});
  EXPECT_TRUE(prompts_.AskedList().empty());
  EXPECT_FALSE(Readout().contains("la3"));
  EXPECT_FALSE(ExportAsProposed("annule.mid").contains(QByteArray::fromHex("F07F")));
}

// A value out of its range or unreadable is said in French; the dialog stays open on that field, and
// nothing changes until it is corrected or the dialog cancelled.
TEST_F(MidiSettingsTest, ARefusedValueIsSaidAndChangesNothing) {
  Start("");
  OpenSmall();
  struct Case {
    const char* method;  // the method whose field it is
    const char* field;
    QString text;
    std::string said;
  };
  const std::string diapason = "n'est pas accepté : il faut une fréquence de 380 à 480 Hz, trois décimales au plus.";
  const std::string range = "n'est pas acceptée : il faut un nombre entier de 1 à 96 demi-tons.";
  const std::string device = "n'est pas accepté : il faut un numéro de 0 à 127 (127 : tous les appareils).";
  const Case cases[] = {
      {"bend", "DiapasonEdit", "500", "Le diapason « 500 » " + diapason},
      {"bend", "DiapasonEdit", "379,999", "Le diapason « 379,999 » " + diapason},
      {"bend", "DiapasonEdit", "440,0001", "Le diapason « 440,0001 » " + diapason},
      {"bend", "DiapasonEdit", "la", "Le diapason « la » " + diapason},
      {"bend", "DiapasonEdit", "", "Le diapason «  » " + diapason},
      {"mpe", "EtendueMpeEdit", "0", "L'étendue MPE « 0 » " + range},
      {"mpe", "EtendueMpeEdit", "97", "L'étendue MPE « 97 » " + range},
      {"mpe", "EtendueMpeEdit", "12,5", "L'étendue MPE « 12,5 » " + range},
      {"mts", "AppareilMtsEdit", "128", "L'appareil MTS « 128 » " + device},
      {"mts1", "AppareilMtsEdit", "-1", "L'appareil MTS « -1 » " + device},
      {"bend", "BanqueEdit", "/nonexistent/orgue.sf2",
       "Ne peut charger la banque de sons /nonexistent/orgue.sf2 : fichier ou dossier introuvable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field + std::string(" ") + c.text.toStdString());
    prompts_.Clear();
    backend_->Clear();
    WithDialog([&c](QDialog& dialog) {
      SetMethod(dialog, c.method);
      Type(dialog, c.field, c.text);
      Ok(dialog);
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_EQ(dialog.focusWidget(), Field<QLineEdit>(dialog, c.field));
      Field<QPushButton>(dialog, "CancelBtn")->click();
    });
    EXPECT_EQ(prompts_.Texts(), std::vector<std::string>{c.said});
    EXPECT_TRUE(backend_->Bytes().empty());
    EXPECT_EQ(midi_->Tuning(), TuningSetup{});
    EXPECT_EQ(Setting("accord"), "<none>");
  }

  // The same fields at the ends of their ranges, written either way, are taken.
  WithDialog([](QDialog& dialog) {
    SetMethod(dialog, "mpe");
    Type(dialog, "DiapasonEdit", " 479.999 ");
    Type(dialog, "EtendueMpeEdit", "96");
    Type(dialog, "AppareilMtsEdit", "0x7F");
    Ok(dialog);
    EXPECT_FALSE(dialog.isVisible());
  });
  EXPECT_EQ(midi_->Tuning().DiapasonHz, 479.999);
  EXPECT_EQ(midi_->Tuning().MpeRange, 96);
  EXPECT_EQ(Setting("diapason"), "479.999");
  EXPECT_EQ(Setting("mts appareil"), "127");
}

// The output and the soundfont are settings of the next start: OK writes them and leaves the output
// that plays now as it is; back to the defaults, the file says so too.
TEST_F(MidiSettingsTest, TheOutputAndTheSoundFontAreWrittenForTheNextStart) {
  if (!QFileInfo::exists(QString::fromUtf8(DefaultSoundFont))) GTEST_SKIP() << "no default soundfont";
  Start("");
  backend_->Clear();
  WithDialog([this](QDialog& dialog) {
    auto* outputs = Field<QComboBox>(dialog, "SortieCombo");
    outputs->setCurrentIndex(outputs->findData("alsa"));
    dialogs_.Script(FileChoice{QString::fromUtf8(DefaultSoundFont), 0});
    Field<QPushButton>(dialog, "BanqueBtn")->click();
    EXPECT_EQ(Field<QLineEdit>(dialog, "BanqueEdit")->text(), QString::fromUtf8(DefaultSoundFont));
    Ok(dialog);
  });
  ASSERT_FALSE(dialogs_.Requests().empty());
  EXPECT_EQ(dialogs_.Requests().back().Filters.front(), "Banques de sons (*.sf2 *.sf3)");
  EXPECT_EQ(Setting("sortie"), "alsa");
  EXPECT_EQ(Setting("banque"), DefaultSoundFont);
  EXPECT_TRUE(backend_->Bytes().empty());
  EXPECT_TRUE(prompts_.AskedList().empty());

  WithDialog([](QDialog& dialog) {
    Field<QComboBox>(dialog, "SortieCombo")->setCurrentIndex(0);
    Type(dialog, "BanqueEdit", "");
    Ok(dialog);
  });
  EXPECT_EQ(Setting("sortie"), "");
  EXPECT_EQ(Setting("banque"), "");
  // Read back, an empty key is the default.
  main_->close();
  EXPECT_EQ(Setting("sortie"), "");
}

// A soundfont already in the settings is kept when other fields change, even when it cannot be read
// now (a disk not mounted): only one newly named is checked.
TEST_F(MidiSettingsTest, TheSoundFontOfTheSettingsIsKeptAsItIs) {
  Start("[Midi]\nbanque=/media/absent/orgue.sf2\n");
  WithDialog([](QDialog& dialog) {
    Type(dialog, "DiapasonEdit", "430");
    Ok(dialog);
    EXPECT_FALSE(dialog.isVisible());
  });
  EXPECT_TRUE(prompts_.AskedList().empty());
  EXPECT_EQ(Setting("banque"), "/media/absent/orgue.sf2");
  EXPECT_EQ(Setting("diapason"), "430");
}

TEST(MidiSettingsDialog, OffersTheListedAlsaPortsByNamesThatSurviveANewAddress) {
  const struct {
    const char* listed;
    const char* setting;
  } names[] = {
      {"Midi Through:Midi Through Port-0 14:0", "alsa:Midi Through:Midi Through Port-0"},
      {"FLUID Synth (1234):Synth input port (1234:0) 128:0", "alsa:FLUID Synth (1234):Synth input port (1234:0)"},
      {"Sans adresse", "alsa:Sans adresse"},
  };
  for (const auto& n : names) EXPECT_EQ(AlsaOutputSetting(n.listed), n.setting) << n.listed;

  ScriptedPrompts prompts;
  ScriptedFileDialogs dialogs;
  MidiSettingsDialog dialog({}, {names[0].listed, names[1].listed}, prompts, dialogs);
  auto* outputs = dialog.findChild<QComboBox*>("SortieCombo");
  ASSERT_NE(outputs, nullptr);
  EXPECT_EQ(outputs->count(), 4);  // the embedded synthesizer, the first ALSA port, the two listed
  std::optional<MidiChoices> chosen;
  QTimer::singleShot(0, [&dialog, outputs] {
    outputs->setCurrentIndex(outputs->findData("alsa:FLUID Synth (1234):Synth input port (1234:0)"));
    dialog.findChild<QPushButton*>("OKBtn")->click();
    if (dialog.isVisible()) dialog.reject();
  });
  chosen = dialog.Run();
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->MidiOutput, "alsa:FLUID Synth (1234):Synth input port (1234:0)");
  EXPECT_EQ(chosen->Tuning, "bend");
  EXPECT_EQ(chosen->Diapason, 440.0);
}

TEST(MidiSettingsDialog, TheDiapasonIsReadAndShownWhateverTheLocale) {
  const struct {
    const char* typed;
    std::optional<double> read;
  } cases[] = {{"415", 415.0}, {"415,3", 415.3}, {"415.3", 415.3}, {" 440,125 ", 440.125}, {"380", 380.0},
               {"480", 480.0}, {"480,001", std::nullopt}, {"4 15", std::nullopt}, {"415,", 415.0},
               {"1e3", std::nullopt}, {"415,3,1", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(DiapasonOfText(QString::fromUtf8(c.typed)), c.read) << c.typed;
  EXPECT_EQ(DiapasonShown(440.0), "440");
  EXPECT_EQ(DiapasonShown(415.3), "415,3");
  EXPECT_EQ(DiapasonShown(432.125), "432,125");
}

}  // namespace
}  // namespace sonavel::testing
