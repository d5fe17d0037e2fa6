#include "ui/tfgrille.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "consort/export_midi.h"
#include "consort/grid_tablature.h"
#include "consort/memory_grid.h"
#include "consort/render_tablature.h"
#include "consort/scala_file.h"
#include "files/atomic_file.h"
#include "files/file_error.h"
#include "midi/devices/fluidsynth/fluid_renderer.h"
#include "midi/smf_writer.h"
#include "midi/time_signature.h"
#include "midi/tmidi.h"
#include "ui/clipboard_commands.h"
#include "ui/column_widths.h"
#include "ui/mute_list_link.h"
#include "ui/pitch_readout.h"
#include "ui/window_placement.h"
#include "settings/settings.h"
#include "tabfile/tablature_file.h"
#include "ui/document_host.h"
#include "ui/export_target.h"
#include "ui/file_dialogs.h"
#include "ui/pitch_pane.h"
#include "ui/render_audio_dialog.h"
#include "ui/save_rules.h"
#include "ui/tfinterface.h"

namespace sonavel {
namespace {

const QStringList SaveFilters = {QStringLiteral("fichier Sonavel (*.snv)"), QStringLiteral("fichiers HTML (*.html)")};

// The texts of a tablature, copied so that the rendering thread never reads the widgets.
MemoryGrid CopyOfTexts(const TabGrid& source) {
  MemoryGrid copy(std::max(source.ColCount(), 1), std::max(source.RowCount(), 1));
  for (int r = 0; r < source.RowCount(); ++r)
    for (int c = 0; c < source.ColCount(); ++c) copy.SetCell(c, r, source.Cell(c, r));
  return copy;
}

// The name without its extension (from its last ".").
std::string WithoutExtension(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

TFGrille::TFGrille(DocumentHost& host, const std::string& path, QWidget* parent) : QWidget(parent), host_(host) {
  setAttribute(Qt::WA_DeleteOnClose, false);

  measureEdit = new QLineEdit(QStringLiteral("<mesure>"), this);
  measureEdit->setObjectName("LCaption");
  measureEdit->setAlignment(Qt::AlignCenter);
  measureEdit->setMaxLength(80);
  measureEdit->setFrame(false);
  measureEdit->setFixedHeight(22);
  measureEdit->setBackgroundRole(QPalette::Midlight);
  measureEdit->setAutoFillBackground(true);
  measureEdit->setToolTip(QStringLiteral("mesure (n/d)"));
  measureEdit->setStatusTip(measureEdit->toolTip());
  measureEdit->setProperty("helpContext", 1005);

  grid = new TGridSonavel(this);
  grid->setObjectName("Grille");
  grid->setProperty("helpContext", 1007);
  grid->hide();

  mutePanel = new QWidget(this);
  mutePanel->setObjectName("Panel1");
  mutePanel->setFixedWidth(46);
  tacetLabel = new QLabel(QStringLiteral("1 tacet"), mutePanel);
  tacetLabel->setObjectName("Label3");
  tacetLabel->setAlignment(Qt::AlignCenter);
  tacetLabel->setWordWrap(true);
  tacetLabel->setFixedHeight(grid->DefaultRowHeight() + grid->frameWidth());
  QFont small = tacetLabel->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  tacetLabel->setFont(small);
  muteList = new QListWidget(mutePanel);
  muteList->setObjectName("ChequeMuti");
  muteList->setFrameShape(QFrame::NoFrame);
  muteList->setFocusPolicy(Qt::NoFocus);
  muteList->setBackgroundRole(QPalette::Window);
  muteList->viewport()->setBackgroundRole(QPalette::Window);
  muteList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  muteList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  muteList->setToolTip(QStringLiteral("Voix muettes"));
  muteList->setStatusTip(muteList->toolTip());
  muteList->setProperty("helpContext", 1000);
  auto* panelLayout = new QVBoxLayout(mutePanel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->setSpacing(0);
  panelLayout->addWidget(tacetLabel);
  panelLayout->addWidget(muteList, 1);
  auto* muteListGap = new QWidget(mutePanel);
  panelLayout->addWidget(muteListGap);
  LinkMuteListToRows(*muteList, *grid, *muteListGap);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  body->addWidget(mutePanel);
  body->addWidget(grid, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(measureEdit);
  auto* gridAndPitches = new QVBoxLayout;
  gridAndPitches->setSpacing(0);
  gridAndPitches->addLayout(body, 1);
  auto* views = new QHBoxLayout;
  views->setSpacing(0);
  views->addLayout(gridAndPitches, 1);
  layout->addLayout(views, 1);
  pitchPane = new PitchPane(*grid, [this] {
    PitchOptions options;
    if (Consort) {
      options.Pythagorean = Consort->Pythagorean;
      options.Mute = Consort->Mute;
    }
    return options;
  }, this);
  gridAndPitches->addWidget(pitchPane, 1);
  views->addWidget(pitchPane->latticeView);
  pitchPane->setVisible(host_.Settings().PitchView);

  Folder = FolderPart(path);
  FileName = NamePart(path);
  SetCaption("Sonavel - " + FileName);

  inspector = new CellInspector(*grid);
  clipboard = new ClipboardCommands(*this, host_);
  new ColumnWidths(*grid, grid->horizontalHeader()->defaultSectionSize());

  connect(grid, &TGridSonavel::KeyDown, this, &TFGrille::gridKeyPressed);
  connect(grid, &TGridSonavel::CurrentCellChanged, this, &TFGrille::currentCellChanged);
  connect(muteList, &QListWidget::itemChanged, this, [this] { muteListChanged(); });
  // A changed measure is a change of the tablature.
  connect(measureEdit, &QLineEdit::textEdited, this, [this] {
    if (Consort) Consort->Modified = true;
  });
}

TFGrille::~TFGrille() {
  // The model's cells live in the grid: release them while the grid exists.
  Consort.reset();
}

void TFGrille::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }
std::string TFGrille::Caption() const { return windowTitle().toStdString(); }

std::string TFGrille::MeasureLine() const {
  const std::string text = measureEdit->text().toStdString();
  return text.substr(0, text.find_first_of("\r\n"));
}

void TFGrille::SetMeasure(const std::string& text) {
  measureEdit->setText(QString::fromStdString(text.substr(0, text.find_first_of("\r\n"))));
}

int TFGrille::TempoPosition() const {
  if (!Consort) return 120;
  return TFInterface::TempoMax + 1 - static_cast<int>(std::lround(Consort->BeatMs / 10.0));
}

void TFGrille::TimeSignatureOf(std::uint8_t& numerator, std::uint8_t& denominator) const {
  const TimeSignature signature = Mesure(MeasureLine());
  numerator = signature.Numerator;
  denominator = signature.Denominator;
}

void TFGrille::ShowRows(std::vector<std::vector<std::string>>&& rows) {
  {
    // One model reset for the whole tablature, not one per cell.
    grid->Model().BeginBulk();
    struct EndBulk {
      TGridSonavel* grid;
      ~EndBulk() { grid->Model().EndBulk(); }
    } endBulk{grid};
    FillGrid(*grid, std::move(rows));
  }
}

void TFGrille::ShowGrid() {
  UpdateVoiceList();
  grid->show();
  grid->SetCursor(0, grid->RowCount() > 1 ? 1 : 0);
  grid->setFocus();
}

void TFGrille::windowActivated() {
  if (!Consort) {
    Instrument = host_.ShownInstrument();
    Consort = std::make_unique<TConsort>(*grid, MeasureLine(), Instrument & 0xff, host_.Timer(), host_.Midi(),
                                         host_.UserPrompts(), host_.ShownGlissStep());
    Consort->SetHost(&host_);
    inspector->Attach(*Consort);
    host_.ShowTablatureSettings(*this, true);
    Consort->Rewind();
    return;
  }
  host_.ShowTablatureSettings(*this, false);
}

void TFGrille::UpdateVoiceList() {
  const int voices = grid->RowCount() - 1;
  const QSignalBlocker block(muteList);
  for (int i = muteList->count(); i < voices; ++i) {
    auto* item = new QListWidgetItem(QString::number(i + 1), muteList);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setSizeHint(QSize(mutePanel->width(), grid->DefaultRowHeight()));
  }
  while (muteList->count() > voices) delete muteList->takeItem(muteList->count() - 1);
  muteList->clearSelection();
  muteList->setCurrentRow(-1);

  // Tall enough to show every voice, within the frame.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    const int gridHeight = grid->DefaultRowHeight() * grid->RowCount() + 2 * grid->frameWidth() +
                           grid->horizontalScrollBar()->sizeHint().height();
    const int chrome = sub->height() - height();
    int wanted = measureEdit->height() + gridHeight + chrome +
                 (pitchPane->isVisibleTo(this) ? pitchPane->sizeHint().height() : 0);
    if (sub->mdiArea()) wanted = std::min(wanted, sub->mdiArea()->viewport()->height());
    layout()->activate();  // the pitch pane may just have been shown
    sub->resize(sub->width(), std::max(wanted, sub->minimumSizeHint().height()));
    KeepInside(*sub);
  }
}

bool TFGrille::maybeSave() {
  if (!Consort || !Consort->Modified) return true;
  const Answer answer = host_.UserPrompts().Question(
      PromptKind::Warning, "Enregistrer la tablature " + FileName + " avant de quitter ?", Buttons::YesNoCancel);
  switch (answer) {
    case Answer::Yes:
      // Closes only once the tablature is safe: a cancelled or failed save keeps the window.
      host_.RunCommand([this] { save(); });
      return !Consort->Modified;
    case Answer::No:
      return true;
    default:
      return false;
  }
}

void TFGrille::closeWithoutAsking() {
  answered_ = true;
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->close();
  else close();
}

void TFGrille::closeEvent(QCloseEvent* event) {
  if (closed_) return;
  if (!answered_ && !maybeSave()) {
    event->ignore();
    return;
  }
  answered_ = false;
  finishClosing();
  event->accept();
}

void TFGrille::finishClosing() {
  if (Consort) Consort->Stop();
  closed_ = true;
}

void TFGrille::ShowColumn(int col) { tacetLabel->setText(QString::number(col + 1) + QStringLiteral(" tacet")); }

void TFGrille::currentCellChanged() {
  ShowColumn(grid->Col());
  if (Consort) Consort->CurrentColumn = grid->Col();
}

void TFGrille::gridKeyPressed() {
  if (!Consort) return;
  Consort->Stop();
  Consort->Modified = true;
  Consort->MarkUnchecked(true);
  Consort->CurrentColumn = grid->Col();
  ShowColumn(grid->Col());
}

void TFGrille::muteListChanged() {
  if (!Consort) return;
  for (int voice = 1; voice < grid->RowCount() && voice <= MaxVoices; ++voice) {
    QListWidgetItem* item = muteList->item(voice - 1);
    const bool muted = item && item->checkState() == Qt::Checked;
    Consort->Mute[voice] = muted;
    if (muted) Consort->Midi().AllNotesOff(voice);
  }
  muteList->clearSelection();
  UpdateVoiceList();
  pitchPane->Rebuild();
}

void TFGrille::StopPlayback() {
  if (host_.Timer().Active() || Consort->Gliding()) Consort->Stop();
}

bool TFGrille::save() {
  if (FileName != UntitledName && !NeverSaved) return WriteTablature(false, "Enregistrer sous");
  return saveAs(false);
}

bool TFGrille::saveAs(bool fromItsMenu) {
  if (!Consort) return false;
  if (HasHtmlExtension(FileName) &&
      host_.UserPrompts().Question(PromptKind::Warning, "Les données étrangères à la musique seront perdues. Continuer ?",
                                   Buttons::YesNo) != Answer::Yes) {
    return false;
  }
  return WriteTablature(true, fromItsMenu ? "Enregistrer sous" : "Enregistrer");
}

bool TFGrille::WriteTablature(bool askWhere, const char* title) {
  if (!Consort) return false;
  if (!askWhere && !Consort->Modified) return true;

  std::string path = Folder + FileName;
  if (askWhere || FileName == UntitledName) {
    const QString folder = Folder.empty() ? QDir::homePath() : QString::fromStdString(Folder);
    const auto choice =
        host_.Dialogs().AskSave({QString::fromUtf8(title), folder, QString::fromStdString(FileName), SaveFilters, 0});
    if (!choice) return false;
    // The extension comes before the question about replacing a file, so that the question is
    // about the file that will be written.
    path = WithDefaultExtension(QDir::fromNativeSeparators(choice->Path).toStdString(), choice->Filter);
    if (!MayReplace(host_.UserPrompts(), path)) return false;
  }
  const std::string measure = MeasureLine();
  if (!measure.empty()) Consort->Caption = measure;
  // The tablature's own tempo and instrument, whatever the shared controls show now.
  SaveTablature(std::filesystem::path(path), {GridRows(*grid), Consort->Caption, TempoPosition(), Instrument});
  FileName = NamePart(path);
  Folder = FolderPart(path);
  SetCaption("Sonavel - " + FileName);
  NeverSaved = false;
  Consort->Modified = false;
  return true;
}

void TFGrille::exportMidi() {
  if (!Consort) return;
  const auto path = AskExportPath(host_.Dialogs(), host_.UserPrompts(),
                                  {Folder, WithExtension(FileName, ".mid"), QStringLiteral("Fichiers MIDI (*.mid)"), ".mid"});
  if (!path) return;
  std::uint8_t numerator = 2;
  std::uint8_t denominator = 2;
  TimeSignatureOf(numerator, denominator);
  // The tablature's own tempo and instrument, whatever the shared controls show now.
  const std::int32_t beatMs = Consort->BeatMs > 0 ? Consort->BeatMs : 10;
  const auto tempo = static_cast<std::uint32_t>(60000 / beatMs);
  TEnregistreurMidi writer(*path, numerator, denominator, tempo);
  if (!Consort->ExportMidi(writer, Instrument)) return;
  writer.SaveToFile();
  host_.UserPrompts().Message(*path + " enregistré");
}

void TFGrille::renderAudio() {
  if (!Consort) return;
  CommitCellEditor(*grid);
  // The rendering plays the tablature from its start: playback stops first.
  StopPlayback();
  host_.ReleasePlayButton();

  const auto path = AskExportPath(host_.Dialogs(), host_.UserPrompts(),
                                  {Folder, WithExtension(FileName, ".wav"), QStringLiteral("Fichiers audio WAV (*.wav)"), ".wav"});
  if (!path || !AcceptFaults()) return;
  const RenderSettings settings = PlaybackSettings();
  const MemoryGrid texts = CopyOfTexts(Consort->Grid);

  FluidWavRenderer::Options options;
  options.Calibration = host_.Settings().Calibration;
  options.SoundFont = ChosenSoundFont({}, host_.Settings().SoundFont);
  FluidWavRenderer synth(*path, options);
  if (!synth.Ok()) {
    host_.UserPrompts().Message(synth.Error());
    return;
  }
  const int program = std::clamp(settings.Instrument, 1, 128) - 1;
  RenderAudioDialog dialog(synth.NeedsMeasurement(program), program, this);
  FinishRendering(dialog.Run(texts, settings, synth), synth, *path);
}

bool TFGrille::AcceptFaults() {
  Consort->CheckSyntax(false);
  return Consort->SyntaxOk ||
         host_.UserPrompts().Question(PromptKind::Confirmation, ExportFaultsQuestion, Buttons::YesNo) == Answer::Yes;
}

RenderSettings TFGrille::PlaybackSettings() {
  // As the play button sounds it: the tablature's own tempo and instrument, the model's mode and
  // mutes, the glissando speed shown.
  RenderSettings settings;
  settings.BeatMs = Consort->BeatMs > 0 ? Consort->BeatMs : 10;
  settings.Instrument = Instrument;
  settings.Pythagorean = Consort->Pythagorean;
  settings.Mute = Consort->Mute;
  settings.GlissStep = host_.ShownGlissStep();
  return settings;
}

void TFGrille::FinishRendering(const RenderAudioDialog::Outcome& outcome, FluidWavRenderer& synth,
                               const std::string& path) {
  if (outcome.Failure || !outcome.Finished || outcome.Cancelled) {
    // Nothing of a stopped rendering is kept.
    synth.Abandon();
    if (outcome.Failure) std::rethrow_exception(outcome.Failure);
    // A rendering refused before it started (too long for a WAV file, a disk too small) says why.
    if (!outcome.Cancelled && !synth.Ok()) host_.UserPrompts().Message(synth.Error());
    return;
  }
  if (!synth.Finish()) {
    host_.UserPrompts().Message(synth.Error());
    return;
  }
  // Said once, with the result: a soundfont whose measurements were not shipped, or unreadable ones.
  const std::string notice = synth.TakeNotice();
  host_.UserPrompts().Message(path + " enregistré" + (notice.empty() ? std::string() : "\n" + notice));
}

void TFGrille::saveScale() {
  if (!Consort) return;
  CommitCellEditor(*grid);
  std::vector<std::vector<std::optional<ExactPitch>>> voices;
  for (int v = 1; v < grid->RowCount(); ++v) {
    std::vector<std::string> texts;
    for (int c = 0; c < grid->ColCount(); ++c) texts.push_back(grid->Cell(c, v));
    voices.push_back(VoicePitches(texts, Consort->Pythagorean));
  }
  std::vector<ScaleDegree> degrees;
  try {
    degrees = TablatureScale(voices);
  } catch (const EmptyScaleError& error) {
    host_.UserPrompts().Message(error.what());
    return;
  }
  const std::string name = WithoutExtension(FileName);
  const auto path = AskExportPath(host_.Dialogs(), host_.UserPrompts(),
                                  {Folder, name + ".scl", QStringLiteral("Gammes Scala (*.scl)"), ".scl"});
  if (!path) return;
  if (!WriteFileAtomically(*path, ScalaText(NamePart(*path), name, degrees))) {
    host_.UserPrompts().Message(CreateFailedMessage(*path));
    return;
  }
  host_.UserPrompts().Message(*path + " enregistré");
}

// Ends the typing in an open cell: what was typed is kept, and the command then works on it.
void CommitCellEditor(TGridSonavel& grid) {
  if (!grid.Editing()) return;
  grid.SetEditing(false);
  grid.SetEditing(true);
}

}  // namespace sonavel
