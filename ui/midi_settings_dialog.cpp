/*
 * Builds and runs the MIDI settings dialog. The constructor fills two groups of fields from a
 * MidiChoices: the tuning method with its diapason, MPE range and MTS device, then the output and
 * the soundfont. Run clears chosen_, runs exec and returns whatever accept stored. accept calls
 * Read, which checks the fields in a fixed order. At the first refusal, Read shows a message
 * through prompts_, gives that field the focus and keeps the dialog open. The free helpers convert
 * the diapason between text and number, and turn a listed ALSA port into its setting.
 */
#include "ui/midi_settings_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "consort/prompts.h"
#include "midi/devices/alsa_backend.h"
#include "midi/devices/backend_factory.h"
#include "midi/devices/fluidsynth/fluidsynth_backend.h"
#include "midi/devices/fluidsynth/soundfont_check.h"
#include "midi/tuning_messages.h"
#include "settings/ini_file.h"
#include "ui/file_dialogs.h"

namespace sonavel {
namespace {

constexpr int HelpTopic = 1016;

// The combo shows the caption and carries the method's name from TuningMethodName as its data.
// Read stores that name, and EnableMethodFields parses it back.
struct MethodItem {
  TuningMethod method;
  const char* caption;
};
// The combo lists the methods in this order. The constructor selects the entry whose method
// matches the current setup.
constexpr std::array<MethodItem, 4> Methods = {{
    {TuningMethod::Bend, "Pitch bend (±2 demi-tons)"},
    {TuningMethod::Mpe, "MPE (canaux 2 à 16)"},
    {TuningMethod::Mts, "MTS, un canal par voix"},
    {TuningMethod::Mts1, "MTS sur un seul canal"},
}};

// Read passes these bounds to IntegerOfText. They match the ranges that the tool tips and refusal
// messages state. The MTS device's low bound is the literal 0 in Read.
constexpr int LowestMpeRange = 1;
constexpr int HighestMpeRange = 96;
constexpr int HighestDevice = 127;

// An integer as the settings file takes it (decimal, or hexadecimal after "0x"), spaces around it
// left out; nothing outside low..high.
std::optional<int> IntegerOfText(const QString& text, int low, int high) {
  // The bounds are checked on the long long before the narrowing cast, so a number too large for
  // int is refused, not truncated.
  const std::optional<long long> value = ParseIniInteger(text.trimmed().toStdString());
  if (!value || *value < low || *value > high) return std::nullopt;
  return static_cast<int>(*value);
}

// Wraps the trimmed text in guillemets for the refusal messages: " 40 " gives « 40 ».
QString Quoted(const QString& text) { return QStringLiteral("« %1 »").arg(text.trimmed()); }

// A field and its unit on one line, the field no wider than its numbers need.
QWidget* WithUnit(QLineEdit* edit, const QString& unit, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  // Every field gets the same fixed width, the advance of "0000,0000" plus 12 pixels, whatever its
  // content. The stretch added after the unit keeps the unit label right beside the field.
  edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000,0000")) + 12);
  layout->addWidget(edit);
  layout->addWidget(new QLabel(unit, row));
  layout->addStretch(1);
  return row;
}

}  // namespace

std::optional<double> DiapasonOfText(const QString& text) {
  QString typed = text.trimmed();
  // Only the separator is normalised here; ParseDiapason does the checks. "415,3" and "415.3" both
  // reach it as "415.3".
  typed.replace(QLatin1Char(','), QLatin1Char('.'));
  return ParseDiapason(typed.toStdString());
}

QString DiapasonShown(double hz) {
  char buffer[32];
  // The value is rounded to three decimals first. Fixed format with no precision then gives the
  // shortest text that reads back the same. So 415.30004 becomes 415.3, written "415.3" and shown
  // "415,3", and 440.0 gives "440".
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::round(hz * 1000.0) / 1000.0,
                                       std::chars_format::fixed);
  // If to_chars fails, for a value whose fixed form does not fit in 32 characters, the result is
  // an empty string.
  QString shown = QString::fromLatin1(buffer, ec == std::errc() ? static_cast<int>(end - buffer) : 0);
  shown.replace(QLatin1Char('.'), QLatin1Char(','));
  return shown;
}

std::string AlsaOutputSetting(const std::string& listedPort) {
  int client = 0;
  int port = 0;
  std::string name = listedPort;
  // "Synth:Port 1 128:0": the address is the last word.
  if (AlsaAddressOfPortName(listedPort, client, port)) {
    // Only the text after the last space is cut, so spaces inside the port's name stay.
    // "Synth:Port 1 128:0" gives "alsa:Synth:Port 1". A name without a parseable address is kept
    // whole.
    const auto space = listedPort.find_last_of(' ');
    if (space != std::string::npos) name = listedPort.substr(0, space);
  }
  return "alsa:" + name;
}

MidiSettingsDialog::MidiSettingsDialog(const MidiChoices& current, const std::vector<std::string>& alsaPorts,
                                       Prompts& prompts, FileDialogs& dialogs, QWidget* parent)
    : QDialog(parent), prompts_(prompts), dialogs_(dialogs) {
  setObjectName("ReglagesMidi");
  setWindowTitle(QStringLiteral("Réglages MIDI"));
  setProperty("helpContext", HelpTopic);
  // Removes the title bar's context-help button. The help topic is carried by the helpContext
  // property instead.
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  // How the exact pitches are carried.
  auto* tuningBox = new QGroupBox(QStringLiteral("Hauteurs exactes"), this);
  auto* tuningForm = new QFormLayout(tuningBox);
  tuningCombo_ = new QComboBox(tuningBox);
  tuningCombo_->setObjectName("AccordCombo");
  // TuningSetupOf resolves the stored name together with the range and device. If no item's method
  // matches, the combo stays on its first entry, which QComboBox selects when the first item is
  // added.
  const TuningMethod method = TuningSetupOf(current.Tuning, current.MpeRange, current.MtsDevice).Method;
  for (const MethodItem& item : Methods) {
    tuningCombo_->addItem(QString::fromUtf8(item.caption),
                          QString::fromUtf8(std::string(TuningMethodName(item.method)).c_str()));
    if (item.method == method) tuningCombo_->setCurrentIndex(tuningCombo_->count() - 1);
  }
  tuningCombo_->setToolTip(QStringLiteral("Comment les hauteurs exactes parviennent à l'instrument"));
  // The field starts in the same comma form that DiapasonOfText reads back, so OK without edits
  // gives the same value.
  diapasonEdit_ = new QLineEdit(DiapasonShown(current.Diapason), tuningBox);
  diapasonEdit_->setObjectName("DiapasonEdit");
  diapasonEdit_->setToolTip(QStringLiteral("Fréquence du la3, de 380 à 480 Hz, trois décimales au plus"));
  mpeRangeEdit_ = new QLineEdit(QString::number(current.MpeRange), tuningBox);
  mpeRangeEdit_->setObjectName("EtendueMpeEdit");
  mpeRangeEdit_->setToolTip(QStringLiteral("Étendue du pitch bend des canaux de la zone MPE, de 1 à 96 demi-tons"));
  mtsDeviceEdit_ = new QLineEdit(QString::number(current.MtsDevice), tuningBox);
  mtsDeviceEdit_->setObjectName("AppareilMtsEdit");
  mtsDeviceEdit_->setToolTip(QStringLiteral("Numéro d'appareil des messages d'accord, de 0 à 127 ; 127 (7F) : tous"));
  auto* tuningLabel = new QLabel(QStringLiteral("&Méthode d'accord :"), tuningBox);
  auto* diapasonLabel = new QLabel(QStringLiteral("&Diapason (la3) :"), tuningBox);
  auto* mpeLabel = new QLabel(QStringLiteral("Étendue M&PE :"), tuningBox);
  auto* mtsLabel = new QLabel(QStringLiteral("Appareil M&TS :"), tuningBox);
  // The buddies let each label's & shortcut move the focus to its field.
  tuningLabel->setBuddy(tuningCombo_);
  diapasonLabel->setBuddy(diapasonEdit_);
  mpeLabel->setBuddy(mpeRangeEdit_);
  mtsLabel->setBuddy(mtsDeviceEdit_);
  tuningForm->addRow(tuningLabel, tuningCombo_);
  tuningForm->addRow(diapasonLabel, WithUnit(diapasonEdit_, QStringLiteral("Hz"), tuningBox));
  tuningForm->addRow(mpeLabel, WithUnit(mpeRangeEdit_, QStringLiteral("demi-tons"), tuningBox));
  tuningForm->addRow(mtsLabel, WithUnit(mtsDeviceEdit_, QStringLiteral("(127 : tous les appareils)"), tuningBox));

  // What the program opens at start.
  auto* outputBox = new QGroupBox(QStringLiteral("Sortie"), this);
  auto* outputForm = new QFormLayout(outputBox);
  outputCombo_ = new QComboBox(outputBox);
  outputCombo_->setObjectName("SortieCombo");
  // An empty setting and the default backend's name both mean the embedded synthesizer. The first
  // item's data keeps the exact stored value, so OK writes back what was read (empty stays empty).
  const bool embedded = current.MidiOutput.empty() || current.MidiOutput == DefaultMidiBackendName;
  outputCombo_->addItem(QStringLiteral("Synthétiseur intégré"),
                        QString::fromStdString(embedded ? current.MidiOutput : std::string()));
  outputCombo_->addItem(QStringLiteral("ALSA : le premier port, sinon le port « Sonavel » seul"), QStringLiteral("alsa"));
  // Each port's data is its address-free setting. A port saved earlier is therefore found by
  // findData even if its sequencer address has changed.
  for (const std::string& port : alsaPorts) {
    outputCombo_->addItem(QStringLiteral("ALSA : ") + QString::fromStdString(port),
                          QString::fromStdString(AlsaOutputSetting(port)));
  }
  if (!embedded) {
    // findData compares the whole setting text, so "alsa" matches only the plain ALSA entry.
    int at = outputCombo_->findData(QString::fromStdString(current.MidiOutput));
    // A setting written by hand, or a port that is not there now: kept as it is.
    if (at < 0) {
      outputCombo_->addItem(QString::fromStdString(current.MidiOutput), QString::fromStdString(current.MidiOutput));
      at = outputCombo_->count() - 1;
    }
    outputCombo_->setCurrentIndex(at);
  }
  soundFontEdit_ = new QLineEdit(QString::fromStdString(current.SoundFont), outputBox);
  soundFontEdit_->setObjectName("BanqueEdit");
  soundFontEdit_->setPlaceholderText(QStringLiteral("par défaut : ") + QString::fromUtf8(DefaultSoundFont));
  // The field is at least as wide as its placeholder text, plus 16 pixels.
  soundFontEdit_->setMinimumWidth(soundFontEdit_->fontMetrics().horizontalAdvance(soundFontEdit_->placeholderText()) + 16);
  // Read compares the field's text with this starting text to decide whether the soundfont must be
  // checked.
  soundFontEdit_->setProperty("original", soundFontEdit_->text());
  auto* browse = new QPushButton(QStringLiteral("&Parcourir…"), outputBox);
  browse->setObjectName("BanqueBtn");
  connect(browse, &QPushButton::clicked, this, &MidiSettingsDialog::ChooseSoundFont);
  auto* soundFontRow = new QWidget(outputBox);
  auto* soundFontLayout = new QHBoxLayout(soundFontRow);
  soundFontLayout->setContentsMargins(0, 0, 0, 0);
  soundFontLayout->addWidget(soundFontEdit_, 1);
  soundFontLayout->addWidget(browse);
  auto* outputLabel = new QLabel(QStringLiteral("&Sortie MIDI :"), outputBox);
  auto* soundFontLabel = new QLabel(QStringLiteral("&Banque de sons :"), outputBox);
  outputLabel->setBuddy(outputCombo_);
  soundFontLabel->setBuddy(soundFontEdit_);
  outputForm->addRow(outputLabel, outputCombo_);
  outputForm->addRow(soundFontLabel, soundFontRow);
  // Reopening the output under a piece or a background measurement is not worth the risk: it is
  // opened once, at start.
  auto* later = new QLabel(QStringLiteral("La sortie et la banque de sons de la lecture changent au prochain "
                                          "démarrage de Sonavel."),
                           outputBox);
  later->setObjectName("ProchainDemarrage");
  later->setWordWrap(true);
  outputForm->addRow(later);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  QPushButton* cancel = buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
  ok->setObjectName("OKBtn");
  cancel->setObjectName("CancelBtn");
  ok->setDefault(true);
  // OK goes through the overridden accept, so Read checks every field first. Annuler rejects
  // directly and leaves chosen_ empty.
  connect(buttons, &QDialogButtonBox::accepted, this, &MidiSettingsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  // One column of labels for both groups, as if they were one form.
  int labelWidth = 0;
  // The two groups have separate form layouts, and each would size its label column alone. The
  // widest label's hint becomes the minimum width of all six labels, so the fields line up.
  for (const QLabel* label : {tuningLabel, diapasonLabel, mpeLabel, mtsLabel, outputLabel, soundFontLabel})
    labelWidth = std::max(labelWidth, label->sizeHint().width());
  for (QLabel* label : {tuningLabel, diapasonLabel, mpeLabel, mtsLabel, outputLabel, soundFontLabel})
    label->setMinimumWidth(labelWidth);

  auto* layout = new QVBoxLayout(this);
  // Nothing in it grows: the dialog keeps the size its fields need.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(tuningBox);
  layout->addWidget(outputBox);
  layout->addStretch(1);
  layout->addWidget(buttons);

  // The tab order is set explicitly because the fields sit in separate groups and in unit rows.
  // Tab goes through the tuning fields, output, soundfont, Parcourir, OK and then Annuler.
  setTabOrder(tuningCombo_, diapasonEdit_);
  setTabOrder(diapasonEdit_, mpeRangeEdit_);
  setTabOrder(mpeRangeEdit_, mtsDeviceEdit_);
  setTabOrder(mtsDeviceEdit_, outputCombo_);
  setTabOrder(outputCombo_, soundFontEdit_);
  setTabOrder(soundFontEdit_, browse);
  setTabOrder(browse, ok);
  setTabOrder(ok, cancel);

  // The signal is connected only here. The combo's index was set while its items were added,
  // before the edit fields existed, and EnableMethodFields dereferences them. The direct call then
  // sets the first state.
  connect(tuningCombo_, &QComboBox::currentIndexChanged, this, &MidiSettingsDialog::EnableMethodFields);
  EnableMethodFields();
  tuningCombo_->setFocus(Qt::OtherFocusReason);
}

void MidiSettingsDialog::EnableMethodFields() {
  // Bend enables neither field. Disabled fields are still read and checked by Read, so bad text in
  // a disabled field still blocks OK.
  const auto method = ParseTuningMethod(tuningCombo_->currentData().toString().toStdString());
  mpeRangeEdit_->setEnabled(method == TuningMethod::Mpe);
  mtsDeviceEdit_->setEnabled(method == TuningMethod::Mts || method == TuningMethod::Mts1);
}

std::optional<MidiChoices> MidiSettingsDialog::Run() {
  // Resetting chosen_ keeps a second Run, cancelled after an earlier OK, from returning the
  // earlier values.
  chosen_.reset();
  exec();
  return chosen_;
}

void MidiSettingsDialog::accept() {
  // On a refusal chosen_ becomes empty and the dialog stays open. Only a full read closes it.
  chosen_ = Read();
  if (chosen_) QDialog::accept();
}

void MidiSettingsDialog::Refuse(QLineEdit* field, const std::string& message) {
  prompts_.Message(message);
  field->setFocus(Qt::OtherFocusReason);
  // Selecting all the text lets the user's typing replace the refused text.
  field->selectAll();
}

std::optional<MidiChoices> MidiSettingsDialog::Read() {
  MidiChoices chosen;
  // The fields are checked in this order: diapason, MPE range, MTS device, then soundfont. Only
  // the first failure is reported.
  chosen.Tuning = tuningCombo_->currentData().toString().toStdString();
  const std::optional<double> diapason = DiapasonOfText(diapasonEdit_->text());
  if (!diapason) {
    Refuse(diapasonEdit_, (QStringLiteral("Le diapason %1 n'est pas accepté : il faut une fréquence de 380 à 480 Hz, "
                                          "trois décimales au plus.")
                               .arg(Quoted(diapasonEdit_->text())))
                              .toStdString());
    return std::nullopt;
  }
  chosen.Diapason = *diapason;
  const std::optional<int> range = IntegerOfText(mpeRangeEdit_->text(), LowestMpeRange, HighestMpeRange);
  if (!range) {
    Refuse(mpeRangeEdit_, (QStringLiteral("L'étendue MPE %1 n'est pas acceptée : il faut un nombre entier de 1 à 96 "
                                          "demi-tons.")
                               .arg(Quoted(mpeRangeEdit_->text())))
                              .toStdString());
    return std::nullopt;
  }
  chosen.MpeRange = *range;
  const std::optional<int> device = IntegerOfText(mtsDeviceEdit_->text(), 0, HighestDevice);
  if (!device) {
    Refuse(mtsDeviceEdit_, (QStringLiteral("L'appareil MTS %1 n'est pas accepté : il faut un numéro de 0 à 127 "
                                           "(127 : tous les appareils).")
                                .arg(Quoted(mtsDeviceEdit_->text())))
                               .toStdString());
    return std::nullopt;
  }
  chosen.MtsDevice = *device;
  // The setting is the item's data, not its caption.
  chosen.MidiOutput = outputCombo_->currentData().toString().toStdString();
  const QString soundFont = soundFontEdit_->text().trimmed();
  chosen.SoundFont = soundFont.toStdString();
  // The soundfont the settings had is kept as it is, usable or not (it may be on a disk not mounted
  // now); one newly named must be one.
  if (!soundFont.isEmpty() && soundFont != soundFontEdit_->property("original").toString()) {
    // An empty problem string means the soundfont is usable. An empty field is never checked,
    // since it stands for the default soundfont.
    if (const std::string problem = SoundFontProblem(chosen.SoundFont); !problem.empty()) {
      Refuse(soundFontEdit_, SoundFontLoadMessage(chosen.SoundFont, problem));
      return std::nullopt;
    }
  }
  return chosen;
}

void MidiSettingsDialog::ChooseSoundFont() {
  const QString shown = soundFontEdit_->text().trimmed();
  // An empty field starts browsing from the default soundfont's folder and file name.
  const QFileInfo file(shown.isEmpty() ? QString::fromUtf8(DefaultSoundFont) : shown);
  FileRequest request;
  request.Title = QStringLiteral("Banque de sons");
  request.Folder = file.absolutePath();
  request.FileName = file.fileName();
  request.Filters = {QStringLiteral("Banques de sons (*.sf2 *.sf3)"), QStringLiteral("Tous les fichiers (*)")};
  // A cancelled choice leaves the field as it was. A chosen file is not checked here; Read checks
  // it on OK because it differs from the starting text.
  if (const std::optional<FileChoice> choice = dialogs_.AskOpen(request)) {
    soundFontEdit_->setText(choice->Path);
    soundFontEdit_->setFocus(Qt::OtherFocusReason);
  }
}

}  // namespace sonavel
