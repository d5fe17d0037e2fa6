// Small inputs that ask for much: pages under 1 MB whose empty header cells and empty rows make the
// largest grid the reader accepts, read and checked as the command-line tool does. Each case runs in
// a process of its own, so that its peak memory is its own. Prints the figures; never fails on time.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "consort/consort.h"
#include "consort/grid_tablature.h"
#include "consort/memory_grid.h"
#include "consort/prompts.h"
#include "files/limits.h"
#include "tabfile/chaine_source.h"

namespace {

using namespace sonavel;
using Clock = std::chrono::steady_clock;

std::string Repeat(const char* text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A page of `columns` empty header cells and `rows` empty rows.
std::string EmptyPage(int columns, int rows) {
  return "Sonavia<TABLE><TR>" + Repeat("<TH></TH>", columns) + "</TR>" + Repeat("<TR></TR>", rows) + "</TABLE>";
}

void Measure(const char* name, const std::string& page) {
  std::fflush(stdout);  // or the child prints what the parent has buffered once more
  const pid_t child = ::fork();
  if (child != 0) {
    ::waitpid(child, nullptr, 0);
    return;
  }
  const auto start = Clock::now();
  MemoryGrid grid;
  ScriptedPrompts prompts;
  bool read = false;
  try {
    FillGrid(grid, std::move(TChaineSource(page).ReadTablature().Value.Rows));
    read = true;
  } catch (const std::exception&) {
  }
  TConsort consort(grid, "", prompts);
  consort.CheckSyntax(false);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("%-34s %7zu bytes  %7lld cells  %s  %.3f s  peak %ld MB\n", name, page.size(),
              static_cast<long long>(grid.ColCount()) * grid.RowCount(), read ? "read   " : "refused", seconds,
              usage.ru_maxrss / 1024);
  std::fflush(stdout);
  ::_exit(0);
}

}  // namespace

int main() {
  std::printf("Reading and checking small pages (limit %zu cells)\n", MaxTablatureCells);
  Measure("square, at the limit", EmptyPage(724, 723));
  Measure("one wide header, 8 rows", EmptyPage(58000, 8));
  Measure("53 KB page beyond the limit", EmptyPage(2900, 2890));
  Measure("1 MB of empty rows, one column", EmptyPage(1, 110000));
  return 0;
}
