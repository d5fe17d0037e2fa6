// A main window over a recording MIDI output, with scripted prompts and file dialogs.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/read_environment.h"
#include "consort/consort.h"
#include "midi/recording_backend.h"
#include "midi/tmidi.h"
#include "ui/file_dialogs.h"
#include "ui/help_window.h"
#include "ui/pitch_pane.h"
#include "ui/tbarredoutils.h"
#include "ui/tdvxcol.h"
#include "ui/tfgrille.h"
#include "ui/tfinterface.h"
#include "ui/timportmidi.h"
#include "ui/tnumedit.h"

namespace sonavel::testing {

// A small tablature file: 3 columns, 2 voices, tempo 101 (one beat a second), instrument 20.
inline const char* SmallTablature =
    "<HTML>\r\n<HEAD>\r\n<META NAME=\"Sonavel\" CONTENT=\"Sonavia\">\r\n</HEAD>\r\n<BODY>\r\n<DL>\r\n"
    "<DT>Tempo<DD>101\r\n<DT>Instrument<DD>20\r\n</DL>\r\n<TABLE WIDTH=\"100%\" BORDER=1>\r\n"
    "<CAPTION ALIGN=TOP>3/4</CAPTION>\r\n"
    "<TR><TH>1</TH><TH>1/2</TH><TH>2</TH></TR>\r\n"
    "<TR><TD>A3</TD><TD>C4</TD><TD>=</TD></TR>\r\n"
    "<TR><TD>C3</TD><TD>E-1</TD><TD>S</TD></TR>\r\n"
    "</TABLE>\r\n</BODY>\r\n</HTML>\r\n";

// A part of a window, found by its objectName as the user's tools name it; a failure when it is missing.
// A name of nullptr: the part of that kind, whatever its name.
template <typename Part>
Part* PartOf(const QWidget* window, const char* name) {
  Part* part = name ? window->findChild<Part*>(QString::fromLatin1(name)) : window->findChild<Part*>();
  EXPECT_NE(part, nullptr) << (name ? name : "(unnamed)");
  return part;
}
// The parts of a tablature window.
inline QLineEdit* MeasureEditOf(const TFGrille* window) { return PartOf<QLineEdit>(window, "LCaption"); }
inline QListWidget* MuteListOf(const TFGrille* window) { return PartOf<QListWidget>(window, "ChequeMuti"); }
inline QLabel* TacetLabelOf(const TFGrille* window) { return PartOf<QLabel>(window, "Label3"); }
inline QSplitter* PitchSplitOf(const TFGrille* window) { return PartOf<QSplitter>(window, "SeparationHauteurs"); }
inline QSplitter* LatticeSplitOf(const TFGrille* window) { return PartOf<QSplitter>(window, "SeparationTreillis"); }
inline PitchPane* PitchPaneOf(const TFGrille* window) { return PartOf<PitchPane>(window, "PitchPane"); }
// The parts of the main window.
inline QMdiArea* MdiAreaOf(const TFInterface& main) { return PartOf<QMdiArea>(&main, "MdiArea"); }
inline QFrame* ProgressGaugeOf(const TFInterface& main) { return PartOf<QFrame>(&main, "jauge"); }
// Checked when no transport button is.
inline QToolButton* IdleButtonOf(const TFInterface& main) { return PartOf<QToolButton>(&main, "SpeedButtonInvisible"); }
inline QToolButton* PlayButtonOf(const TFInterface& main) { return PartOf<QToolButton>(&main, "SpeedButtonJoue"); }
inline QToolButton* PythagoreanButtonOf(const TFInterface& main) { return PartOf<QToolButton>(&main, "BoutonPi"); }
inline TNumEdit* GlissEditOf(const TFInterface& main) { return PartOf<TNumEdit>(&main, "NumEditGliss"); }
inline TNumEdit* InstrumentEditOf(const TFInterface& main) { return PartOf<TNumEdit>(&main, "NumEditInstr"); }
inline QSlider* TempoSliderOf(const TFInterface& main) { return PartOf<QSlider>(&main, "TrackBarTempo"); }
inline QLabel* TempoLabelOf(const TFInterface& main) { return PartOf<QLabel>(&main, "Label1"); }
inline QLineEdit* TempoEditOf(const TFInterface& main) { return PartOf<QLineEdit>(&main, "EditTempo"); }
inline TBarreDOutils* EditToolbarOf(const TFInterface& main) { return PartOf<TBarreDOutils>(&main, "BarreDOutils"); }
inline THelpWindow* HelpWindowOf(const TFInterface& main) { return PartOf<THelpWindow>(&main, "Aide"); }
// The dialogs have no name of their own: each is the only one of its kind.
inline TDVxCol* SizeDialogOf(const TFInterface& main) { return PartOf<TDVxCol>(&main, nullptr); }
inline TDImportMIDI* ImportMidiDialogOf(const TFInterface& main) { return PartOf<TDImportMIDI>(&main, nullptr); }

class UiTest : public ::testing::Test {
 protected:
  // The output the window plays on; a fixture may give one that does more.
  virtual std::unique_ptr<RecordingBackend> MakeBackend() { return std::make_unique<RecordingBackend>(); }
  // What the window is told of its environment: the test program's own (its HOME and XDG folders
  // are temporary ones); a fixture may change it.
  virtual Environment MakeEnvironment() const { return ReadEnvironment(); }

  void SetUp() override {
    auto backend = MakeBackend();
    backend_ = backend.get();
    midi_ = std::make_unique<TMidi>(std::move(backend));
    midi_->OpenDevice();
    main_ = std::make_unique<TFInterface>(*midi_, prompts_, dialogs_, dir_.path(), MakeEnvironment());
    main_->show();
    backend_->Clear();
  }
  void TearDown() override {
    main_.reset();
    midi_.reset();
  }

  QString Path(const QString& name) const { return dir_.filePath(name); }
  std::string PathStd(const QString& name) const { return Path(name).toStdString(); }

  QString Write(const QString& name, const QByteArray& bytes) {
    QFile file(Path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return Path(name);
  }
  QByteArray Read(const QString& name) const {
    QFile file(Path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Opens a file as the first activation does: without a dialog.
  TFGrille* Open(const QString& path) {
    main_->SetOpenDialogFileName(path);
    main_->RunCommand([this] { main_->openTablature(false); });
    return main_->ActiveTablatureWindow();
  }
  TFGrille* OpenSmall(const QString& name = "small.snv") { return Open(Write(name, SmallTablature)); }

  // Runs New, answering the dialog with these numbers (typed into its edits) or cancelling it.
  TFGrille* New(const QString& cols, const QString& voices, bool ok = true) {
    QTimer::singleShot(0, [this, cols, voices, ok] {
      TDVxCol* dialog = SizeDialogOf(*main_);
      dialog->columnsEdit->setText(cols);
      dialog->voicesEdit->setText(voices);
      ok ? dialog->accept() : dialog->reject();
    });
    const int before = static_cast<int>(main_->TablatureWindows().size());
    main_->newTablature();
    return static_cast<int>(main_->TablatureWindows().size()) > before ? main_->ActiveTablatureWindow() : nullptr;
  }

  // The channel messages sent, as (status, data1) pairs.
  std::vector<std::pair<int, int>> Sent() const {
    std::vector<std::pair<int, int>> sent;
    for (const auto& e : backend_->Events()) sent.emplace_back(e.Packed & 0xff, (e.Packed >> 8) & 0x7f);
    return sent;
  }
  int CountStatus(int status) const {
    int n = 0;
    for (const auto& [s, d] : Sent()) n += s == status;
    return n;
  }
  // Keys struck (note-on data 1) on a channel 1..16.
  std::vector<int> NotesOn(int channel) const {
    std::vector<int> keys;
    for (const auto& [s, d] : Sent()) {
      if (s == 0x90 + channel - 1) keys.push_back(d);
    }
    return keys;
  }
  int AllNotesOffOn(int channel) const {
    int n = 0;
    for (const auto& [s, d] : Sent()) n += s == 0xB0 + channel - 1 && d == 123;
    return n;
  }

  void Activate(TFGrille* window) {
    MdiAreaOf(*main_)->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(window->parentWidget()));
  }
  // Lets deferred deletions of closed windows happen.
  static void Settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  QTemporaryDir dir_;
  RecordingBackend* backend_ = nullptr;
  std::unique_ptr<TMidi> midi_;
  ScriptedPrompts prompts_{Answer::Yes};
  ScriptedFileDialogs dialogs_;
  std::unique_ptr<TFInterface> main_;
};

}  // namespace sonavel::testing
