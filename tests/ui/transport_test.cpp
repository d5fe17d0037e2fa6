// The transport bar driving the model through a recording MIDI output.
#include <QLineEdit>
#include <QStatusBar>

#include "ui_fixture.h"

namespace sonavel::testing {
namespace {

using TransportTest = UiTest;

TEST_F(TransportTest, TempoBarMapping) {
  TFGrille* window = New("1", "1");
  struct Case {
    int position;
    int beatMs;
    const char* label;
  } cases[] = {{40, 1610, "T° 37"}, {100, 1010, "T° 59"}, {101, 1000, "T° 60"},
               {120, 810, "T° 74"}, {171, 300, "T° 200"}, {200, 10, "T° 6000"}};
  for (const Case& c : cases) {
    window->Consort()->MarkSaved();
    TempoSliderOf(*main_)->setValue(c.position);
    main_->tempoChanged();
    EXPECT_EQ(window->Consort()->BeatMs(), c.beatMs) << c.position;
    EXPECT_EQ(TempoLabelOf(*main_)->text(), QString::fromUtf8(c.label)) << c.position;
    EXPECT_TRUE(window->Consort()->IsModified()) << c.position;
    EXPECT_EQ(window->TempoPosition(), c.position);
  }
  window->Grid()->SetCell(0, 0, "1");
  TempoSliderOf(*main_)->setValue(101);
  EXPECT_DOUBLE_EQ(window->Consort()->ColumnDuration(0, false), 1000.0);
}

TEST_F(TransportTest, ControlsWithoutATablatureChangeNothingButTheGlissando) {
  TempoSliderOf(*main_)->setValue(150);
  EXPECT_EQ(TempoLabelOf(*main_)->text(), "tempo");
  GlissEditOf(*main_)->SetValeur(0);
  EXPECT_EQ(main_->GlissStep(), 0.0);
  GlissEditOf(*main_)->SetValeur(7);
  EXPECT_DOUBLE_EQ(main_->GlissStep(), 0.07);
  main_->play();
  main_->playNextColumn();
  main_->playPreviousColumn();
  main_->playbackTick();
  EXPECT_TRUE(Sent().empty());
  EXPECT_FALSE(main_->PlaybackClock().Active());
}

TEST_F(TransportTest, PlayAdvancesOnTicksAndStopsAfterTheLastColumn) {
  TFGrille* window = OpenSmall();  // A3 C4 = / C3 E-1 S, durations 1 1/2 2 at 1000 ms a beat
  TConsort& consort = *window->Consort();
  main_->play();
  EXPECT_TRUE(PlayButtonOf(*main_)->isChecked());
  EXPECT_TRUE(main_->PlaybackClock().Active());
  EXPECT_EQ(consort.NextOnsetUs() - consort.LastOnsetUs(), 1'000'000);
  // The tick comes a little early, to paint the next column before its onset.
  EXPECT_LE(main_->PlaybackClock().Deadline(), consort.NextOnsetUs());
  EXPECT_GE(main_->PlaybackClock().Deadline(), consort.NextOnsetUs() - TConsort::MaxPaintLeadUs);
  EXPECT_FALSE(window->Grid()->Editing());
  EXPECT_EQ(NotesOn(1), std::vector<int>{69});
  EXPECT_EQ(NotesOn(2), std::vector<int>{60});
  EXPECT_EQ(CountStatus(0xC0), 1);  // the instrument, sent again at play

  backend_->Clear();
  main_->playbackTick();
  EXPECT_EQ(consort.CurrentColumn(), 1);
  EXPECT_EQ(consort.NextOnsetUs() - consort.LastOnsetUs(), 500'000);
  EXPECT_EQ(NotesOn(1), std::vector<int>{72});
  EXPECT_EQ(NotesOn(2), std::vector<int>{64});
  EXPECT_EQ(TacetLabelOf(window)->text(), "2 tacet");

  backend_->Clear();
  main_->playbackTick();  // a hold and a silence: no new note
  EXPECT_EQ(consort.CurrentColumn(), 2);
  EXPECT_TRUE(NotesOn(1).empty());
  EXPECT_TRUE(NotesOn(2).empty());
  EXPECT_EQ(AllNotesOffOn(1), 0);
  EXPECT_EQ(AllNotesOffOn(2), 1);

  backend_->Clear();
  main_->playbackTick();  // past the last column: stop
  EXPECT_EQ(consort.CurrentColumn(), 2);
  EXPECT_FALSE(main_->PlaybackClock().Active());
  EXPECT_EQ(CountStatus(0x90), 0);
  for (int channel = 1; channel <= 16; ++channel) EXPECT_EQ(AllNotesOffOn(channel), 1);
  EXPECT_TRUE(IdleButtonOf(*main_)->isChecked());
  EXPECT_TRUE(window->Grid()->Editing());
}

TEST_F(TransportTest, NextPreviousStopAndRewind) {
  TFGrille* window = OpenSmall();
  TConsort& consort = *window->Consort();
  main_->playNextColumn();
  EXPECT_EQ(NotesOn(1), std::vector<int>{69});
  EXPECT_EQ(consort.CurrentColumn(), 1);
  EXPECT_TRUE(consort.StepMode());
  EXPECT_FALSE(main_->PlaybackClock().Active());
  EXPECT_TRUE(IdleButtonOf(*main_)->isChecked());

  backend_->Clear();
  main_->playPreviousColumn();  // next then previous plays the same column twice
  EXPECT_EQ(consort.CurrentColumn(), 0);
  EXPECT_EQ(NotesOn(1), std::vector<int>{69});

  backend_->Clear();
  main_->playPreviousColumn();  // on the first column: nothing
  EXPECT_TRUE(Sent().empty());

  // Next on the last column plays it and stays there.
  main_->playNextColumn();
  main_->playNextColumn();
  backend_->Clear();
  main_->playNextColumn();
  EXPECT_EQ(consort.CurrentColumn(), 2);
  EXPECT_EQ(AllNotesOffOn(2), 1);  // the silence of column 2
  backend_->Clear();
  main_->playNextColumn();
  EXPECT_EQ(consort.CurrentColumn(), 2);

  // Ticks are ignored while stepping.
  backend_->Clear();
  main_->playbackTick();
  EXPECT_TRUE(Sent().empty());

  main_->stop();
  for (int channel = 1; channel <= 16; ++channel) EXPECT_EQ(AllNotesOffOn(channel), 1);
  EXPECT_EQ(consort.CurrentColumn(), 2);
  main_->rewind();
  EXPECT_EQ(consort.CurrentColumn(), 0);
  EXPECT_EQ(TacetLabelOf(window)->text(), "1 tacet");
}

TEST_F(TransportTest, MutedVoiceIsNotStruck) {
  TFGrille* window = OpenSmall();
  MuteListOf(window)->item(1)->setCheckState(Qt::Checked);
  backend_->Clear();
  main_->play();
  EXPECT_EQ(NotesOn(1), std::vector<int>{69});
  EXPECT_TRUE(NotesOn(2).empty());
  EXPECT_EQ(AllNotesOffOn(2), 0);
  main_->playbackTick();
  EXPECT_TRUE(NotesOn(2).empty());
  main_->stop();
}

TEST_F(TransportTest, PythagoreanButtonReparsesTheCells) {
  TFGrille* window = OpenSmall();
  main_->playNextColumn();
  main_->playNextColumn();  // column 1: E-1 on voice 2
  const double just = window->Consort()->CellAt(2, 1)->Deviation;
  PythagoreanButtonOf(*main_)->setChecked(true);
  main_->togglePythagorean();
  EXPECT_TRUE(window->Consort()->Pythagorean());
  EXPECT_NEAR(window->Consort()->CellAt(2, 1)->Deviation - just, 21.506, 0.01);
  // A new window releases the button.
  New("1", "1");
  EXPECT_FALSE(PythagoreanButtonOf(*main_)->isChecked());
}

TEST_F(TransportTest, TicksAdvanceTheActiveTablature) {
  TFGrille* first = OpenSmall("first.snv");
  main_->play();
  TFGrille* second = OpenSmall("second.snv");
  second->Consort()->SetStepMode(false);
  main_->playbackTick();
  EXPECT_EQ(second->Consort()->CurrentColumn(), 1);
  EXPECT_EQ(first->Consort()->CurrentColumn(), 0);
}

}  // namespace
}  // namespace sonavel::testing

namespace sonavel::testing {
namespace {

// A tempo typed in beats per minute takes the nearest position of the bar and shows its exact tempo;
// a text that is no tempo is said in the status bar and changes nothing.
TEST_F(TransportTest, ATypedTempoTakesTheNearestPosition) {
  TFGrille* window = OpenSmall();
  QLineEdit* edit = main_->findChild<QLineEdit*>("EditTempo");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), "60");  // position 101: a beat a second
  struct Case {
    const char* typed;
    int position;
    const char* shown;
  } cases[] = {
      {"100", 141, "100"},     {"90", 134, "89,55"},  {"89,5", 134, "89,55"}, {"89.5", 134, "89,55"},
      {"10000", 200, "6000"},  {"12", 40, "37,27"},   {"abc", 40, "37,27"},   {"-5", 40, "37,27"},
      {"", 40, "37,27"},
  };
  for (const Case& c : cases) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, c.typed);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(TempoSliderOf(*main_)->value(), c.position) << c.typed;
    EXPECT_EQ(edit->text().toStdString(), c.shown) << c.typed;
    EXPECT_EQ(window->Consort()->BeatMs(), (201 - c.position) * 10) << c.typed;
    const bool refused = c.position == 40 && std::string(c.typed) != "12";
    EXPECT_EQ(main_->statusBar()->currentMessage().startsWith("Tempo illisible"), refused) << c.typed;
    main_->statusBar()->clearMessage();
  }
  EXPECT_TRUE(prompts_.AskedList().empty());
  // The bar moved by hand shows in the field.
  TempoSliderOf(*main_)->setValue(141);
  EXPECT_EQ(edit->text(), "100");
  // Each window shows its own tempo again when it comes back.
  window->Grid()->setFocus();
  TFGrille* other = OpenSmall("other.snv");
  EXPECT_EQ(edit->text(), "60");
  MdiAreaOf(*main_)->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(window->parentWidget()));
  EXPECT_EQ(main_->ActiveTablatureWindow(), window);
  EXPECT_EQ(edit->text(), "100");
  EXPECT_NE(other, window);
}

}  // namespace
}  // namespace sonavel::testing
