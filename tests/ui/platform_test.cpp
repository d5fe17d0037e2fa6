// The pieces between the program and Qt: message boxes, French translations and the playback timer.
#include <QAbstractButton>
#include <QMessageBox>

#include "ui/french.h"
#include "ui/qt_playback_timer.h"
#include "ui/qt_prompts.h"
#include "ui_fixture.h"

namespace sonavel::testing {
namespace {

// What the answered box showed: its title, its text and every button caption.
struct SeenBox {
  QString caption;
  QString text;
  QStringList buttons;
};

// Answers the next message box by clicking the button with this caption, and records the box.
void AnswerNextBox(SeenBox& seen, const QString& click) {
  // The zero-delay timer fires only once the modal box runs its own event loop, so it must be
  // armed before the call that opens the box. It captures seen by reference, so seen must outlive
  // that call.
  QTimer::singleShot(0, [&seen, click] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A failed ASSERT here only leaves the lambda; the box is then left unanswered.
    ASSERT_NE(box, nullptr);
    seen.caption = box->windowTitle();
    seen.text = box->text();
    for (QAbstractButton* button : box->buttons()) {
      seen.buttons << button->text();
      // The loop goes on after the click, so every caption is still recorded.
      if (button->text() == click) button->click();
    }
  });
}

// The caption follows the kind: Warning gives "Avertissement", Confirmation gives "Confirmation",
// Information gives "Sonavel". The answer follows the button clicked, for example "Arrêter" gives
// Stop.
TEST(QtPromptsTest, CaptionsButtonsAndAnswers) {
  QtPrompts prompts;
  struct Case {
    PromptKind kind;
    Buttons buttons;
    const char* click;
    Answer answer;
    const char* caption;
    QStringList shown;
  } cases[] = {
      {PromptKind::Warning, Buttons::YesNo, "&Non", Answer::No, "Avertissement", {"&Oui", "&Non"}},
      {PromptKind::Warning, Buttons::YesNoCancel, "Annuler", Answer::Cancel, "Avertissement",
       {"&Oui", "&Non", "Annuler"}},
      {PromptKind::Warning, Buttons::YesNoCancel, "&Oui", Answer::Yes, "Avertissement", {"&Oui", "&Non", "Annuler"}},
      {PromptKind::Confirmation, Buttons::YesNo, "&Oui", Answer::Yes, "Confirmation", {"&Oui", "&Non"}},
      {PromptKind::Information, Buttons::OkStop, "Arrêter", Answer::Stop, "Sonavel", {"OK", "Arrêter"}},
  };
  for (const Case& c : cases) {
    SeenBox seen;
    AnswerNextBox(seen, QString::fromUtf8(c.click));
    EXPECT_EQ(prompts.Question(c.kind, "Question ?", c.buttons), c.answer) << c.click;
    EXPECT_EQ(seen.caption, c.caption);
    EXPECT_EQ(seen.text, "Question ?");
    // Both lists are sorted, so only the set of buttons is compared, not their order in the box.
    seen.buttons.sort();
    QStringList shown = c.shown;
    shown.sort();
    EXPECT_EQ(seen.buttons, shown);
  }
  // Message shows a single OK button and returns once it is clicked.
  SeenBox seen;
  AnswerNextBox(seen, "OK");
  prompts.Message("Ne peut ouvrir le fichier /x.snv");
  EXPECT_EQ(seen.buttons, QStringList{"OK"});
  EXPECT_EQ(seen.text, "Ne peut ouvrir le fichier /x.snv");
}

// Installing the translations must also switch the default locale to French, as the last check
// expects.
TEST(French, QtsOwnTextsAreTranslated) {
  ASSERT_TRUE(InstallFrenchTranslations(*QCoreApplication::instance()))
      << "Qt's French translations (qt6-translations-l10n) are missing";
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), "&Ouvrir");
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Annuler");
  EXPECT_EQ(QLocale().language(), QLocale::French);
}

// Times are in microseconds and waits are in whole milliseconds rounded up: 1000 µs gives 1 and
// 1001 µs gives 2. A deadline in the past or equal to now gives 0, and 2,500,400 µs gives 2501.
TEST(PlaybackTimer, WaitsAreRoundedUpToWholeMilliseconds) {
  struct Case {
    std::int64_t deadline, now;
    int ms;
  } cases[] = {{1000, 0, 1}, {1001, 0, 2}, {0, 5000, 0}, {5000, 5000, 0}, {2'500'400, 0, 2501}};
  for (const Case& c : cases) EXPECT_EQ(MsUntil(c.deadline, c.now), c.ms) << c.deadline << " " << c.now;
}

// The handler records how late each tick came and moves the deadline 7.3 ms further twice, so
// exactly three ticks are expected. None may be early (negative).
TEST(PlaybackTimer, TicksNeverComeBeforeTheirDeadline) {
  QtPlaybackTimer timer;
  std::vector<std::int64_t> late;
  timer.SetTickHandler([&] {
    late.push_back(timer.NowUs() - timer.Deadline());
    if (late.size() < 3) timer.SetDeadline(timer.Deadline() + 7'300);
  });
  timer.Start();
  // 4.7 ms is not a whole millisecond, so rounding down would tick early.
  timer.SetDeadline(timer.NowUs() + 4'700);
  ASSERT_TRUE(QTest::qWaitFor([&] { return late.size() == 3; }, 5000));
  for (std::int64_t us : late) EXPECT_GE(us, 0);

  // Stopped, it does not tick; a deadline set meanwhile ticks once started again.
  timer.Stop();
  // A deadline already due while stopped must wait for Start.
  timer.SetDeadline(timer.NowUs());
  QTest::qWait(20);
  EXPECT_EQ(late.size(), 3u);
  timer.Start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return late.size() == 4; }, 5000));

  // An alarm wakes once, not early; a cancelled one not at all.
  auto alarm = timer.NewAlarm();
  // The alarm is due 3 ms ahead; woken counts every call of its callback.
  int woken = 0;
  const std::int64_t due = timer.NowUs() + 3'000;
  std::int64_t wokeAt = 0;
  alarm->WakeAt(due, [&] {
    ++woken;
    wokeAt = timer.NowUs();
  });
  // Pending stays true until the callback has run.
  EXPECT_TRUE(alarm->Pending());
  ASSERT_TRUE(QTest::qWaitFor([&] { return woken == 1; }, 5000));
  EXPECT_GE(wokeAt, due);
  EXPECT_FALSE(alarm->Pending());
  // Cancelled before it is due, this alarm must never run, so woken stays 1.
  alarm->WakeAt(timer.NowUs() + 1'000, [&] { ++woken; });
  alarm->Cancel();
  QTest::qWait(20);
  EXPECT_EQ(woken, 1);
}

}  // namespace
}  // namespace sonavel::testing
