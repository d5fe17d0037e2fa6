#include "ui/tfgrille.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMdiArea>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "consort/export_midi.h"
#include "consort/exports.h"
#include "consort/grid_tablature.h"
#include "consort/tuning_files.h"
#include "consort/memory_grid.h"
#include "files/file_error.h"
#include "midi/time_signature.h"
#include "midi/tmidi.h"
#include "ui/clipboard_commands.h"
#include "ui/column_widths.h"
#include "ui/mute_list_link.h"
#include "ui/pitch_readout.h"
#include "ui/window_placement.h"
#include "settings/settings.h"
#include "tabfile/tablature_file.h"
#include "tabfile/tempo.h"
#include "ui/document_host.h"
#include "ui/export_target.h"
#include "ui/file_dialogs.h"
#include "ui/pitch_pane.h"
#include "ui/render_audio_dialog.h"
#include "ui/save_rules.h"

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

// What the Edit menu's "Annuler" and "Rétablir" items name after a clipboard command.
QString PasteCaption(const QString& command) {
  if (command == QStringLiteral("Coller")) return QStringLiteral("le collage");
  if (command == QStringLiteral("Couper")) return QStringLiteral("la coupe");
  return QStringLiteral("l'effacement");
}

}  // namespace

TFGrille::TFGrille(DocumentHost& host, const std::string& path, QWidget* parent) : QWidget(parent), host_(host) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  CreateMeasureLine();
  grid_ = new TGridSonavel(this);
  grid_->setObjectName("Grille");
  grid_->setProperty("helpContext", 1007);
  grid_->hide();
  CreateMutePanel();
  LayOut();

  folder_ = FolderPart(path);
  fileName_ = NamePart(path);
  SetCaption("Sonavel - " + fileName_);
  inspector_ = new CellInspector(*grid_);
  // Hovering a note of the pitch pane reads its cell as the status bar and the grid's tooltips do.
  pitchPane_->pitchView->SetReadOut([this](int voice, int column) { return inspector_->CellTooltip(column, voice); });
  clipboard_ = new ClipboardCommands(*this, host_);
  new ColumnWidths(*grid_, grid_->horizontalHeader()->defaultSectionSize());

  connect(grid_, &TGridSonavel::KeyDown, this, &TFGrille::gridKeyPressed);
  grid_->SetPlayingQuery([this] { return consort_ && (host_.Timer().Active() || consort_->Gliding()); });
  connect(grid_, &TGridSonavel::CurrentCellChanged, this, &TFGrille::currentCellChanged);
  connect(muteList_, &QListWidget::itemChanged, this, [this] { muteListChanged(); });
  KeepHistory();
  // Each paste, cut or clear is one step of the history.
  clipboard_->Apply = [this](const CellEdit& edit, const QString& name) {
    undoStack_->push(new CellsReplacedCommand(*this, PasteCaption(name), {edit.Left, edit.Top}, edit.Texts.Rows));
    // The cells written stay selected, as a spreadsheet leaves them.
    if (edit.Texts.Height() > 0 && edit.Texts.Width() > 0) {
      const int bottom = std::min(edit.Top + edit.Texts.Height(), grid_->RowCount()) - 1;
      grid_->SetSelection({edit.Left, edit.Top, edit.Left + edit.Texts.Width() - 1, bottom});
    }
  };
}

// The measure line above; under it, the mute panel beside the grid, the pitch view under them and
// the lattice at the right, the three parted by splitters the user moves.
void TFGrille::LayOut() {
  auto* body = new QWidget(this);
  body->setObjectName("CorpsGrille");
  auto* bodyLayout = new QHBoxLayout(body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(0);
  bodyLayout->addWidget(mutePanel_);
  bodyLayout->addWidget(grid_, 1);
  pitchPane_ = new PitchPane(*grid_, [this] {
    PitchOptions options;
    if (consort_) {
      options.Pythagorean = consort_->Pythagorean();
      options.Mute = consort_->MutedVoices();
    }
    return options;
  }, this);
  pitchSplit_ = new QSplitter(Qt::Vertical, this);
  pitchSplit_->setObjectName("SeparationHauteurs");
  pitchSplit_->setChildrenCollapsible(false);
  pitchSplit_->addWidget(body);
  pitchSplit_->addWidget(pitchPane_);
  pitchSplit_->setStretchFactor(0, 1);
  latticeSplit_ = new QSplitter(Qt::Horizontal, this);
  latticeSplit_->setObjectName("SeparationTreillis");
  latticeSplit_->setChildrenCollapsible(false);
  latticeSplit_->addWidget(pitchSplit_);
  latticeSplit_->addWidget(pitchPane_->latticeView);
  latticeSplit_->setStretchFactor(0, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(measureEdit_);
  layout->addWidget(latticeSplit_, 1);
  pitchPane_->setVisible(host_.Settings().PitchView);
  // Moved by the user: the windows opened later take the same parts.
  for (QSplitter* split : {pitchSplit_, latticeSplit_}) {
    connect(split, &QSplitter::splitterMoved, this, [this] {
      const QList<int> across = latticeSplit_->sizes();
      const QList<int> down = pitchSplit_->sizes();
      const int width = across[0] + across[1];
      const int height = down[0] + down[1];
      const int lattice = width > 0 && across[1] > 0 ? across[1] * 1000 / width : host_.Settings().LatticeShare;
      const int pitch = height > 0 && down[1] > 0 ? down[1] * 1000 / height : host_.Settings().PitchShare;
      host_.RememberViewShares(lattice, pitch);
    });
  }
}

void TFGrille::ApplyViewShares() {
  const int width = latticeSplit_->width();
  if (pitchPane_->latticeView->isVisibleTo(this) && width > 0) {
    // The grid keeps at least two thirds of the width.
    const int lattice = std::min(width * host_.Settings().LatticeShare / 1000, width / 3);
    latticeSplit_->setSizes({width - lattice, lattice});
  }
  const int height = pitchSplit_->height();
  if (pitchPane_->isVisibleTo(this) && height > 0) {
    const int pitch = height * host_.Settings().PitchShare / 1000;
    pitchSplit_->setSizes({height - pitch, pitch});
  }
}

void TFGrille::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ApplyViewShares();
}

void TFGrille::CreateMeasureLine() {
  measureEdit_ = new QLineEdit(QStringLiteral("<mesure>"), this);
  measureEdit_->setObjectName("LCaption");
  measureEdit_->setAlignment(Qt::AlignCenter);
  measureEdit_->setMaxLength(80);
  measureEdit_->setFrame(false);
  measureEdit_->setFixedHeight(22);
  measureEdit_->setBackgroundRole(QPalette::Midlight);
  measureEdit_->setAutoFillBackground(true);
  measureEdit_->setToolTip(QStringLiteral("mesure (n/d)"));
  measureEdit_->setStatusTip(measureEdit_->toolTip());
  measureEdit_->setProperty("helpContext", 1005);
}

// The list of muted voices, one entry beside each voice, under the column number.
void TFGrille::CreateMutePanel() {
  mutePanel_ = new QWidget(this);
  mutePanel_->setObjectName("Panel1");
  mutePanel_->setFixedWidth(46);
  tacetLabel_ = new QLabel(QStringLiteral("1 tacet"), mutePanel_);
  tacetLabel_->setObjectName("Label3");
  tacetLabel_->setAlignment(Qt::AlignCenter);
  tacetLabel_->setWordWrap(true);
  tacetLabel_->setFixedHeight(grid_->DefaultRowHeight() + grid_->frameWidth());
  QFont small = tacetLabel_->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  tacetLabel_->setFont(small);
  muteList_ = new QListWidget(mutePanel_);
  muteList_->setObjectName("ChequeMuti");
  muteList_->setFrameShape(QFrame::NoFrame);
  muteList_->setFocusPolicy(Qt::NoFocus);
  muteList_->setBackgroundRole(QPalette::Window);
  muteList_->viewport()->setBackgroundRole(QPalette::Window);
  muteList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  muteList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  muteList_->setToolTip(QStringLiteral("Voix muettes"));
  muteList_->setStatusTip(muteList_->toolTip());
  muteList_->setProperty("helpContext", 1000);
  auto* panelLayout = new QVBoxLayout(mutePanel_);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->setSpacing(0);
  panelLayout->addWidget(tacetLabel_);
  panelLayout->addWidget(muteList_, 1);
  auto* muteListGap = new QWidget(mutePanel_);
  panelLayout->addWidget(muteListGap);
  LinkMuteListToRows(*muteList_, *grid_, *muteListGap);
}

// The edits of the grid and of the measure line go into the history.
void TFGrille::KeepHistory() {
  undoStack_ = new QUndoStack(this);
  connect(undoStack_, &QUndoStack::indexChanged, this, &TFGrille::RefreshModified);
  connect(&grid_->Model(), &GridModel::CellEdited, this, &TFGrille::cellEdited);
  // A changed measure is a change of the tablature.
  measureShown_ = MeasureLine();
  connect(measureEdit_, &QLineEdit::textEdited, this, &TFGrille::measureEdited);
  connect(measureEdit_, &QLineEdit::editingFinished, this, [this] { ++measureTyping_; });
  // The history's keys work in the measure line too, which would otherwise undo its own typing
  // out of the history's sight.
  measureEdit_->installEventFilter(this);
}

TFGrille::~TFGrille() {
  // The children outlive this destructor (QWidget deletes them afterwards) and some still signal
  // then: the history clears itself and says its index changed. No slot of a window being
  // destroyed may run.
  for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
  // The model's cells live in the grid: release them while the grid exists.
  consort_.reset();
}

// "[*]" is where the title bar shows the modified mark (Qt's convention).
void TFGrille::SetCaption(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption) + QStringLiteral("[*]"));
}
std::string TFGrille::Caption() const {
  QString title = windowTitle();
  title.remove(QStringLiteral("[*]"));
  return title.toStdString();
}

std::string TFGrille::MeasureLine() const {
  const std::string text = measureEdit_->text().toStdString();
  return text.substr(0, text.find_first_of("\r\n"));
}

void TFGrille::SetMeasure(const std::string& text) {
  measureEdit_->setText(QString::fromStdString(text.substr(0, text.find_first_of("\r\n"))));
  measureShown_ = MeasureLine();
}

int TFGrille::TempoPosition() const {
  if (!consort_) return InitialTempoPosition;
  return TempoPositionFromBeatMs(consort_->BeatMs());
}

void TFGrille::TimeSignatureOf(std::uint8_t& numerator, std::uint8_t& denominator) const {
  const TimeSignature signature = Mesure(MeasureLine());
  numerator = signature.Numerator;
  denominator = signature.Denominator;
}

void TFGrille::ShowRows(std::vector<std::vector<std::string>>&& rows) {
  {
    // One model reset for the whole tablature, not one per cell.
    grid_->Model().BeginBulk();
    struct EndBulk {
      TGridSonavel* view;
      ~EndBulk() { view->Model().EndBulk(); }
    } endBulk{grid_};
    FillGrid(*grid_, std::move(rows));
  }
}

void TFGrille::ShowGrid() {
  UpdateVoiceList();
  grid_->show();
  grid_->SetCursor(0, grid_->RowCount() > 1 ? 1 : 0);
  grid_->setFocus();
}

void TFGrille::windowActivated() {
  if (!consort_) {
    instrument_ = host_.ShownInstrument();
    consort_ = std::make_unique<TConsort>(*grid_, MeasureLine(), instrument_ & 0xff, host_.Timer(), host_.Midi(),
                                         host_.UserPrompts(), host_.ShownGlissStep());
    consort_->SetHost(&host_);
    inspector_->Attach(*consort_);
    host_.ShowTablatureSettings(*this, true);
    consort_->Rewind();
    return;
  }
  host_.ShowTablatureSettings(*this, false);
}

void TFGrille::UpdateVoiceList() {
  const int voices = grid_->RowCount() - 1;
  const QSignalBlocker block(muteList_);
  for (int i = muteList_->count(); i < voices; ++i) {
    auto* item = new QListWidgetItem(QString::number(i + 1), muteList_);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setSizeHint(QSize(mutePanel_->width(), grid_->DefaultRowHeight()));
  }
  while (muteList_->count() > voices) delete muteList_->takeItem(muteList_->count() - 1);
  muteList_->clearSelection();
  muteList_->setCurrentRow(-1);

  // Tall enough to show every voice, within the frame.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    const int gridHeight = grid_->DefaultRowHeight() * grid_->RowCount() + 2 * grid_->frameWidth() +
                           grid_->horizontalScrollBar()->sizeHint().height();
    const int chrome = sub->height() - height();
    int wanted = measureEdit_->height() + gridHeight + chrome +
                 (pitchPane_->isVisibleTo(this) ? pitchPane_->sizeHint().height() : 0);
    if (sub->mdiArea()) wanted = std::min(wanted, sub->mdiArea()->viewport()->height());
    layout()->activate();  // the pitch pane may just have been shown
    sub->resize(sub->width(), std::max(wanted, sub->minimumSizeHint().height()));
    KeepInside(*sub);
  }
}

bool TFGrille::maybeSave() {
  if (!consort_) return true;
  // What is being typed into a cell counts.
  CommitCellEditor(*grid_);
  if (!consort_->IsModified()) return true;
  const Answer answer = host_.UserPrompts().Question(
      PromptKind::Warning, "Enregistrer la tablature " + fileName_ + " avant de quitter ?", Buttons::YesNoCancel);
  switch (answer) {
    case Answer::Yes:
      // Closes only once the tablature is safe: a cancelled or failed save keeps the window.
      host_.RunCommand([this] { save(); });
      return !consort_->IsModified();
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
  if (consort_) consort_->Stop();
  closed_ = true;
}

void TFGrille::NameUntitled() {
  SetCaption(UntitledName);
  fileName_ = UntitledName;
}

void TFGrille::NameImported(const std::string& name) {
  SetCaption(name);
  fileName_ = name;
  neverSaved_ = true;
}

void TFGrille::ShowPitchPane(bool shown) { pitchPane_->setVisible(shown); }

void TFGrille::RebuildPitchPane() { pitchPane_->Rebuild(); }

void TFGrille::ShowColumn(int col) { tacetLabel_->setText(QString::number(col + 1) + QStringLiteral(" tacet")); }

void TFGrille::currentCellChanged() {
  ShowColumn(grid_->Col());
  if (consort_) consort_->GoToColumn(grid_->Col());
}

void TFGrille::gridKeyPressed() {
  if (!consort_) return;
  // A key alone changes nothing (the modified mark waits for the text typed, when the cell editor
  // closes), but the cells are no longer known to be checked.
  consort_->Stop();
  consort_->MarkUnchecked(true);
  consort_->GoToColumn(grid_->Col());
  ShowColumn(grid_->Col());
}

void TFGrille::muteListChanged() {
  if (!consort_) return;
  for (int voice = 1; voice < grid_->RowCount() && voice <= MaxVoices; ++voice) {
    QListWidgetItem* item = muteList_->item(voice - 1);
    const bool muted = item && item->checkState() == Qt::Checked;
    consort_->SetMuted(voice, muted);
    if (muted) consort_->Midi().AllNotesOff(voice);
  }
  muteList_->clearSelection();
  UpdateVoiceList();
  pitchPane_->Rebuild();
}

void TFGrille::StopPlayback() {
  if (host_.Timer().Active() || consort_->Gliding()) consort_->Stop();
}

bool TFGrille::save() {
  if (consort_) CommitCellEditor(*grid_);
  if (fileName_ != UntitledName && !neverSaved_) return WriteTablature(false, "Enregistrer sous");
  return saveAs(false);
}

bool TFGrille::saveAs(bool fromItsMenu) {
  if (!consort_) return false;
  if (HasHtmlExtension(fileName_) &&
      host_.UserPrompts().Question(PromptKind::Warning, "Les données étrangères à la musique seront perdues. Continuer ?",
                                   Buttons::YesNo) != Answer::Yes) {
    return false;
  }
  return WriteTablature(true, fromItsMenu ? "Enregistrer sous" : "Enregistrer");
}

bool TFGrille::WriteTablature(bool askWhere, const char* title) {
  if (!consort_) return false;
  if (!askWhere && !consort_->IsModified()) return true;

  std::string path = folder_ + fileName_;
  if (askWhere || fileName_ == UntitledName) {
    const QString folder = folder_.empty() ? QDir::homePath() : QString::fromStdString(folder_);
    const auto choice =
        host_.Dialogs().AskSave({QString::fromUtf8(title), folder, QString::fromStdString(fileName_), SaveFilters, 0});
    if (!choice) return false;
    // The extension comes before the question about replacing a file, so that the question is
    // about the file that will be written.
    path = WithDefaultExtension(QDir::fromNativeSeparators(choice->Path).toStdString(), choice->Filter);
    if (!MayReplace(host_.UserPrompts(), path)) return false;
  }
  const std::string measure = MeasureLine();
  if (!measure.empty()) consort_->SetCaption(measure);
  // The tablature's own tempo and instrument, whatever the shared controls show now.
  SaveTablature(std::filesystem::path(path), {GridRows(*grid_), consort_->Caption(), TempoPosition(), instrument_});
  fileName_ = NamePart(path);
  folder_ = FolderPart(path);
  SetCaption("Sonavel - " + fileName_);
  neverSaved_ = false;
  MarkSaved();
  return true;
}

void TFGrille::exportMidi() {
  if (!consort_) return;
  // The dialog's filters choose how the pitches are written; the setting "accord" is selected first.
  const SonavelSettings& settings = host_.Settings();
  TuningSetup tuning = TuningSetupOf(settings.Tuning, settings.MpeRange, settings.MtsDevice, settings.Diapason);
  ExportTarget target{folder_, WithExtension(fileName_, ".mid"), QString(), ".mid"};
  for (const char* filter : MidiExportFilters) target.Choices << QString::fromUtf8(filter);
  target.Chosen = static_cast<int>(tuning.Method);
  int chosen = target.Chosen;
  const auto path = AskExportPath(host_.Dialogs(), host_.UserPrompts(), target, &chosen);
  if (!path) return;
  tuning.Method = static_cast<TuningMethod>(chosen);
  // The tablature's own tempo and instrument, whatever the shared controls show now.
  MidiExport how = MidiExportOf(*consort_, MeasureLine(), instrument_);
  how.Tuning = tuning;
  if (!ExportTablatureToMidi(*consort_, how, *path)) return;
  host_.UserPrompts().Message(Text({MessageId::Saved, {*path}}));
  if (const std::string voices = VoicesNotPlayedMessage(grid_->RowCount() - 1); !voices.empty()) {
    host_.UserPrompts().Message(voices);
  }
}

void TFGrille::renderAudio() {
  if (!consort_) return;
  CommitCellEditor(*grid_);
  // The rendering plays the tablature from its start: playback stops first.
  StopPlayback();
  host_.ReleasePlayButton();

  const auto path = AskExportPath(host_.Dialogs(), host_.UserPrompts(),
                                  {folder_, WithExtension(fileName_, ".wav"), QStringLiteral("Fichiers audio WAV (*.wav)"), ".wav"});
  if (!path || !AcceptFaults()) return;
  // As the play button sounds it: the tablature's own tempo and instrument, the model's mode and
  // mutes, the glissando speed shown.
  RenderSettings settings = PlaybackRenderSettings(*consort_, instrument_, host_.ShownGlissStep());
  // The file sounds at the diapason playback sounds at.
  settings.Tuning.DiapasonHz = host_.Settings().Diapason;
  const MemoryGrid texts = CopyOfTexts(consort_->Grid());

  const std::unique_ptr<OfflineFileSynth> synth = host_.MakeRenderer(*path);
  if (!synth->Ok()) {
    host_.UserPrompts().Message(Text(synth->Failure()));
    return;
  }
  const int program = std::clamp(settings.Instrument, 1, 128) - 1;
  RenderAudioDialog dialog(synth->NeedsMeasurement(program), program, this);
  FinishRendering(dialog.Run(texts, settings, *synth), *synth, *path);
}

bool TFGrille::AcceptFaults() {
  consort_->CheckSyntax(false);
  return consort_->SyntaxOk() ||
         host_.UserPrompts().Question(PromptKind::Confirmation, ExportFaultsQuestion, Buttons::YesNo) == Answer::Yes;
}

void TFGrille::FinishRendering(const RenderAudioDialog::Outcome& outcome, OfflineFileSynth& synth,
                               const std::string& path) {
  if (outcome.Failure) {
    host_.UserPrompts().Message(Text(*outcome.Failure));
    return;
  }
  switch (outcome.End) {
    case RenderEnd::Stopped: return;
    // A rendering refused before it started (too long for a WAV file, a disk too small) or a file
    // that could not be put in place says why.
    case RenderEnd::Failed: host_.UserPrompts().Message(Text(synth.Failure())); return;
    case RenderEnd::Written: break;
  }
  // Said once, with the result: a soundfont whose measurements were not shipped, or unreadable ones.
  const std::string notice = synth.TakeNotice();
  host_.UserPrompts().Message(Text({MessageId::Saved, {path}}) + (notice.empty() ? std::string() : "\n" + notice));
}

void TFGrille::saveScale() {
  if (!consort_) return;
  CommitCellEditor(*grid_);
  std::vector<ScaleDegree> degrees;
  try {
    degrees = ScaleOf(*grid_, consort_->Pythagorean());
  } catch (const EmptyScaleError&) {
    host_.UserPrompts().Message(Text(EmptyScaleError::Said()));
    return;
  }
  const std::string name = WithoutExtension(fileName_);
  // The filter chosen gives a name typed without extension its type; a name's own extension decides.
  ExportTarget target{folder_, name + ".scl", QString(), ".scl"};
  for (const char* filter : TuningFileFilters) target.Choices << QString::fromUtf8(filter);
  const auto path = AskExportPath(host_.Dialogs(), host_.UserPrompts(), target);
  if (!path) return;
  try {
    const SonavelSettings& settings = host_.Settings();
    WriteTablatureScale(degrees, name, *path,
                        ScaleReferenceHz(*grid_, consort_->Pythagorean()) * settings.Diapason / StandardDiapasonHz,
                        static_cast<std::uint8_t>(settings.MtsDevice));
  } catch (const FileError& error) {
    host_.UserPrompts().Message(Text(error.Said()));
    return;
  }
  host_.UserPrompts().Message(Text({MessageId::Saved, {*path}}));
}

void TFGrille::exportScore() {
  if (!consort_) return;
  CommitCellEditor(*grid_);
  const std::string name = WithoutExtension(fileName_);
  const auto path = AskExportPath(host_.Dialogs(), host_.UserPrompts(),
                                  {folder_, name + ".musicxml", QStringLiteral("Partitions MusicXML (*.musicxml)"),
                                   ".musicxml"});
  if (!path) return;
  // The tablature's own tempo and instrument, whatever the shared controls show now; its name as the
  // title; the diapason of the settings, said on the score when it is not 440 Hz.
  ScoreExport how = ScoreExportOf(*consort_, MeasureLine(), instrument_, name);
  how.DiapasonHz = host_.Settings().Diapason;
  if (!ExportTablatureToScore(*consort_, how, *path)) return;
  host_.UserPrompts().Message(Text({MessageId::Saved, {*path}}));
}

void TFGrille::cellEdited(int col, int row, const std::string& before, const std::string& after) {
  undoStack_->push(new CellEditCommand(*this, {col, row}, before, after));
}

void TFGrille::measureEdited(const QString& text) {
  const std::string after = text.toStdString();
  undoStack_->push(new MeasureLineCommand(*this, measureTyping_, measureShown_, after));
  measureShown_ = after;
}

bool TFGrille::eventFilter(QObject* watched, QEvent* event) {
  if (watched == measureEdit_ && event->type() == QEvent::ShortcutOverride) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
        key->keyCombination() == QKeyCombination(Qt::CTRL | Qt::Key_Y) ||
        key->keyCombination() == QKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)) {
      // Not taken by the line: the history's shortcut gets the key.
      event->ignore();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TFGrille::SetChangedBesideHistory(bool changed) {
  changedBesideHistory_ = changed;
  RefreshModified();
}

void TFGrille::MarkSaved() {
  changedBesideHistory_ = false;
  undoStack_->setClean();
  if (consort_) consort_->MarkSaved();
  setWindowModified(false);
}

void TFGrille::RefreshModified() {
  const bool modified = !undoStack_->isClean() || changedBesideHistory_;
  if (consort_ && modified) consort_->MarkModified();
  if (consort_ && !modified) consort_->MarkSaved();
  setWindowModified(modified);
}

TFGrille::Edit TFGrille::Record(const std::function<void()>& change) {
  CommitCellEditor(*grid_);
  Edit edit;
  edit.Before = Cursor();
  const GridTexts before = TextsOf(*grid_);
  change();
  edit.Change = GridChange::Between(before, TextsOf(*grid_));
  edit.After = Cursor();
  return edit;
}

void TFGrille::EditShape(ShapeEdit kind, const std::function<void()>& change) {
  Edit edit = Record(change);
  if (!edit.Change.Empty()) undoStack_->push(new ShapeCommand(*this, kind, std::move(edit.Change), edit.Before, edit.After));
}

void TFGrille::EditFillEmptyCells(const std::function<void()>& change) {
  Edit edit = Record(change);
  if (!edit.Change.Empty()) {
    undoStack_->push(new FillEmptyCellsCommand(*this, std::move(edit.Change), edit.Before, edit.After));
  }
}

void TFGrille::EditResolveColumns(const std::function<void()>& change) {
  Edit edit = Record(change);
  if (!edit.Change.Empty()) {
    undoStack_->push(new ResolveColumnsCommand(*this, std::move(edit.Change), edit.Before, edit.After));
  }
}

void TFGrille::EditJustTuning(const std::function<void()>& change) {
  Edit edit = Record(change);
  if (!edit.Change.Empty()) {
    undoStack_->push(new JustTuningCommand(*this, std::move(edit.Change), edit.Before, edit.After));
  }
}

void TFGrille::EditCell(const QString& caption, const std::function<void()>& change) {
  CommitCellEditor(*grid_);
  const GridCursor cell = Cursor();
  const std::string before = grid_->Cell(cell.Col, cell.Row);
  // An octave step may also write the octave a following note inherited: the voice's row is
  // watched, and a change of more than the cursor's cell is one step of the history all the same.
  std::vector<std::string> rowBefore;
  for (int col = 0; col < grid_->ColCount(); ++col) rowBefore.push_back(grid_->Cell(col, cell.Row));
  change();
  std::vector<std::string> rowAfter;
  for (int col = 0; col < grid_->ColCount(); ++col) rowAfter.push_back(grid_->Cell(col, cell.Row));
  const std::string& after = grid_->Cell(cell.Col, cell.Row);
  rowAfter[cell.Col] = rowBefore[cell.Col];
  if (rowAfter == rowBefore || grid_->ColCount() != static_cast<int>(rowBefore.size())) {
    if (after != before) undoStack_->push(new CellToolCommand(*this, caption, cell, before, after));
    return;
  }
  GridTexts textsAfter = TextsOf(*grid_);
  GridTexts textsBefore = textsAfter;
  textsBefore[cell.Row] = rowBefore;
  undoStack_->push(new CellsToolCommand(*this, caption, GridChange::Between(textsBefore, textsAfter), cell, Cursor()));
}

void TFGrille::ApplyCellText(GridCursor cell, const std::string& text) {
  if (consort_) StopPlayback();
  grid_->SetCell(cell.Col, cell.Row, text);
  grid_->SetCursor(cell.Col, cell.Row);
  if (consort_) consort_->MarkUnchecked(true);
}

void TFGrille::ApplyGridChange(const GridChange& change, bool redo, GridCursor cursor) {
  if (consort_) StopPlayback();
  redo ? change.Redo(*grid_) : change.Undo(*grid_);
  if (consort_) {
    consort_->EnsureCells();
    consort_->MarkUnchecked(true);
    consort_->GoToColumn(std::min(consort_->CurrentColumn(), grid_->ColCount() - 1));
    // A voice that comes back sounds with the tablature's instrument, as an added one does.
    if (change.OldRows() != change.NewRows()) consort_->SetInstrument(instrument_);
  }
  if (change.ChangesShape()) UpdateVoiceList();
  grid_->SetCursor(cursor.Col, cursor.Row);
}

void TFGrille::ApplyMeasure(const std::string& text) {
  if (consort_) StopPlayback();
  SetMeasure(text);
  ++measureTyping_;
}

// Ends the typing in an open cell: what was typed is kept, and the command then works on it.
void CommitCellEditor(TGridSonavel& grid) {
  if (!grid.Editing()) return;
  grid.SetEditing(false);
  grid.SetEditing(true);
}

}  // namespace sonavel
