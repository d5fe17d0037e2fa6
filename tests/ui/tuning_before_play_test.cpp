// Playback waits for the tuning of the keys it plays: keys the output cannot tune yet are learnt in
// the background, the status bar saying so, and the piece starts once they are.
#include <QStatusBar>

#include <bitset>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "ui_fixture.h"

namespace sonavel::testing {
namespace {

// A recording output that has keys to learn and learns them when the test lets it.
class LearningBackend : public RecordingBackend {
 public:
  int KeysToLearn(int program, const std::bitset<128>& keys) override {
    std::lock_guard lock(mutex_);
    askedProgram_ = program;
    askedKeys_ = keys;
    return learnt_ ? 0 : int(keys.count());
  }
  bool PrepareToPlay(int, int, const std::bitset<128>&, std::chrono::milliseconds) override {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return letGo_; });
    learnt_ = true;
    return true;
  }
  void LetGo() {
    std::lock_guard lock(mutex_);
    letGo_ = true;
    released_.notify_all();
  }
  int AskedProgram() {
    std::lock_guard lock(mutex_);
    return askedProgram_;
  }
  std::bitset<128> AskedKeys() {
    std::lock_guard lock(mutex_);
    return askedKeys_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool letGo_ = false;
  bool learnt_ = false;
  int askedProgram_ = -1;
  std::bitset<128> askedKeys_;
};

class TuningBeforePlayTest : public UiTest {
 protected:
  std::unique_ptr<RecordingBackend> MakeBackend() override {
    auto backend = std::make_unique<LearningBackend>();
    learning_ = backend.get();
    return backend;
  }
  void TearDown() override {
    learning_->LetGo();  // a measurement still waiting ends with the window
    UiTest::TearDown();
  }
  // Runs the event loop until the first voice has struck a key, at most two seconds.
  bool WaitForTheFirstNote() {
    for (int i = 0; i < 200 && NotesOn(1).empty(); ++i) QTest::qWait(10);
    return !NotesOn(1).empty();
  }
  LearningBackend* learning_ = nullptr;
};

TEST_F(TuningBeforePlayTest, ThePieceStartsOnceItsKeysAreLearnt) {
  OpenSmall();  // A3 C4 = / C3 E-1 S, instrument 20
  main_->play();
  EXPECT_TRUE(PlayButtonOf(*main_)->isChecked());
  EXPECT_TRUE(NotesOn(1).empty()) << "a note before its tuning is known";
  EXPECT_EQ(main_->statusBar()->currentMessage(), QString::fromUtf8("Mesure de l'accord de 4 notes avant de jouer…"));
  EXPECT_EQ(learning_->AskedProgram(), 19);
  std::bitset<128> keys;
  for (int key : {69, 72, 60, 64}) keys.set(std::size_t(key));
  EXPECT_EQ(learning_->AskedKeys(), keys);

  learning_->LetGo();
  ASSERT_TRUE(WaitForTheFirstNote());
  EXPECT_EQ(NotesOn(1), std::vector<int>{69});
  EXPECT_TRUE(main_->statusBar()->currentMessage().isEmpty());
}

TEST_F(TuningBeforePlayTest, StoppedWhileLearningNothingStartsByItself) {
  OpenSmall();
  main_->play();
  main_->stop();
  learning_->LetGo();
  EXPECT_FALSE(WaitForTheFirstNote());
  EXPECT_TRUE(IdleButtonOf(*main_)->isChecked());
  // Played again, now that the keys are known: at once.
  main_->play();
  EXPECT_EQ(NotesOn(1), std::vector<int>{69});
}

}  // namespace
}  // namespace sonavel::testing
