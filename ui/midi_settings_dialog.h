// The MIDI settings of the Options menu: how the exact pitches reach the instrument (tuning method,
// diapason, MPE range, MTS device) and which output and soundfont the program opens at start.
#pragma once
#include <QDialog>
#include <QString>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;

namespace sonavel {

class Prompts;
class FileDialogs;

// The values the dialog edits, as the settings file keeps them.
struct MidiChoices {
  std::string Tuning = "bend";
  int MpeRange = 48;
  int MtsDevice = 127;
  double Diapason = 440.0;
  std::string MidiOutput;  // empty: the embedded synthesizer
  std::string SoundFont;   // empty: the default soundfont
};

// A diapason typed by the user: a point or a comma before the decimals, whatever the desktop's
// language; nothing unless within 380..480 Hz with at most three decimals.
std::optional<double> DiapasonOfText(const QString& text);
// A diapason as the dialog shows it: the French way, with the decimals it has ("415", "415,3").
QString DiapasonShown(double hz);
// The setting "sortie" for an ALSA port as ListAlsaPorts names it: "alsa:" and the port's name
// without its sequencer address, which changes when a device is plugged in another order.
std::string AlsaOutputSetting(const std::string& listedPort);

class MidiSettingsDialog : public QDialog {
  Q_OBJECT
 public:
  // alsaPorts: the ALSA ports offered as outputs, as ListAlsaPorts names them.
  MidiSettingsDialog(const MidiChoices& current, const std::vector<std::string>& alsaPorts, Prompts& prompts,
                     FileDialogs& dialogs, QWidget* parent = nullptr);

  // Shows the dialog: the values OK took, nothing when it was cancelled.
  std::optional<MidiChoices> Run();

 public slots:
  // Closes only when every field is accepted; the first one refused is said and gets the focus.
  void accept() override;

 private:
  // The values of the fields; nothing once a refusal is said.
  std::optional<MidiChoices> Read();
  void Refuse(QLineEdit* field, const std::string& message);
  void ChooseSoundFont();
  // The MPE range and the MTS device serve one method each: the others leave them unused.
  void EnableMethodFields();

  Prompts& prompts_;
  FileDialogs& dialogs_;
  QComboBox* tuningCombo_ = nullptr;
  QLineEdit* diapasonEdit_ = nullptr;
  QLineEdit* mpeRangeEdit_ = nullptr;
  QLineEdit* mtsDeviceEdit_ = nullptr;
  QComboBox* outputCombo_ = nullptr;
  QLineEdit* soundFontEdit_ = nullptr;
  std::optional<MidiChoices> chosen_;
};

}  // namespace sonavel
