// The sound server's client thread, raised to the audio thread's priority.
#pragma once

namespace sonavel {

// FluidSynth's PulseAudio driver renders on a real-time thread of its own, but the data reaches the
// server through libpulse's threaded main loop ("threaded-ml"), an ordinary thread: on a loaded
// machine it waited its turn behind every busy process and the stream ran dry. Gives every such
// thread of this process the real-time priority, where the system allows it; true when it did.
bool RaiseSoundServerThreads(int priority);

}  // namespace sonavel
