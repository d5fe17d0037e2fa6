// Opening the program's MIDI output: what the user is told when it cannot open.
#include "consort/midi_out.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "consort/prompts.h"
#include "midi/recording_backend.h"
#include "midi/tmidi.h"

namespace sonavel {
namespace {

TEST(TMidiStartUp, NoOutputSendsNothingAndSaysSo) {
  // A raw pointer is kept so the recorder can still be inspected after TMidi takes ownership of
  // it.
  auto* recorder = new RecordingBackend(/*outputs=*/0);
  TMidi midi{std::unique_ptr<MidiBackend>(recorder)};
  ScriptedPrompts prompts;
  EXPECT_FALSE(OpenMidiOut(midi, prompts));
  EXPECT_EQ(midi.OpenResult, -1);
  EXPECT_FALSE(recorder->Opened());
  EXPECT_TRUE(recorder->Events().empty());
  // With no output at all, both messages are shown, in this order.
  EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{NoMidiInstrumentMessage, MidiBusyMessage}));
  EXPECT_EQ(std::string(NoMidiInstrumentMessage), "Aucun instrument MIDI n'a été trouvé");
}

TEST(TMidiStartUp, RefusedOpenKeepsItsCodeStillResetsAndSaysBusy) {
  auto* recorder = new RecordingBackend(/*outputs=*/1, /*openResult=*/4);
  TMidi midi{std::unique_ptr<MidiBackend>(recorder)};
  ScriptedPrompts prompts;
  EXPECT_FALSE(OpenMidiOut(midi, prompts));
  EXPECT_EQ(midi.OpenResult, 4);
  // A refused open keeps its code 4 in OpenResult, yet 32 events still reach the backend, and only
  // the busy message is shown.
  EXPECT_EQ(recorder->Events().size(), 32u);
  EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{MidiBusyMessage}));
}

TEST(TMidiStartUp, OpenOutputSaysNothing) {
  // A default recording backend opens, so nothing is shown.
  TMidi midi{std::make_unique<RecordingBackend>()};
  ScriptedPrompts prompts;
  EXPECT_TRUE(OpenMidiOut(midi, prompts));
  EXPECT_TRUE(prompts.Texts().empty());
}

}  // namespace
}  // namespace sonavel
