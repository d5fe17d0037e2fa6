/*
 * Scans /proc/self/task for threads named threaded-ml and asks SCHED_FIFO at priority for each;
 * true once any accepts.
 */
#include "midi/devices/fluidsynth/sound_server_thread.h"

#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace sonavel {

bool RaiseSoundServerThreads(int priority) {
  namespace fs = std::filesystem;
  bool raised = false;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name != "threaded-ml") continue;
    // The task directory's name is the thread id; a non-numeric one gives 0 and is skipped.
    const int tid = std::atoi(task.path().filename().c_str());
    sched_param param{};
    param.sched_priority = priority;
    if (tid > 0 && sched_setscheduler(tid, SCHED_FIFO, &param) == 0) raised = true;
  }
  return raised;
}

}  // namespace sonavel
