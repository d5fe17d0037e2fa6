// sonavel-cli: the batch tool over the same core as the desktop program.
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "app/cli/commands.h"
#include "app/read_environment.h"
#include "files/file_error.h"
#ifdef SONAVEL_CLI_PLAY
#include "midi/devices/alsa_log.h"
#include "midi/devices/quiet_log.h"
#include "midi/devices/fluidsynth/fluid_log.h"
#endif

namespace {

using namespace sonavel::cli;

void PrintHelp(std::ostream& out) {
  out << "Usage : sonavel-cli COMMANDE [ARGUMENTS]\n"
         "        sonavel-cli --help | --version\n\n"
         "Commandes :\n";
  for (const Command& command : CommandTable()) {
    out << "  " << command.Name << ' ' << command.Usage << "\n      " << command.Summary << '\n';
  }
  out << "\nStatut de sortie : 0 réussite, 1 cellules fautives (check), 2 erreur.\n"
         "Les messages d'erreur vont sur la sortie d'erreur ; --verbose y ajoute ceux des bibliothèques de son.\n";
}

// What was written on the standard output has reached it, else the error stream says why and the
// status is an error: a full disk or a closed pipe must not pass for a result.
int WithOutputWritten(int status) {
  errno = 0;
  std::cout.flush();
  if (std::cout) return status;
  const int error = errno != 0 ? errno : EIO;
  std::cerr << "sonavel-cli: ne peut écrire sur la sortie standard : " << sonavel::FileErrorReason(error) << '\n';
  // Nothing more is tried at exit.
  std::cout.clear();
  std::cout.rdbuf(nullptr);
  return ExitError;
}

}  // namespace

int main(int argc, char** argv) {
  // --verbose, anywhere: the sound libraries' own messages (in English) are shown.
  bool verbose = false;
  std::vector<char*> kept;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::string_view(argv[i]) == "--verbose") {
      verbose = true;
    } else {
      kept.push_back(argv[i]);
    }
  }
  argc = static_cast<int>(kept.size());
  argv = kept.data();
  // The environment, read once here and handed to the commands that need it.
  const sonavel::Environment environment = sonavel::ReadEnvironment();
#ifdef SONAVEL_CLI_PLAY
  sonavel::NullStream quiet;
  std::ostream& libraryLog = verbose ? std::cerr : quiet;
  // Before any synthesizer or audio driver: the libraries' messages go through the program.
  const sonavel::FluidLog fluidLog(libraryLog);
  const sonavel::AlsaLog alsaLog(libraryLog);
#else
  (void)verbose;
#endif
  if (argc < 2) {
    PrintHelp(std::cerr);
    return ExitError;
  }
  const std::string_view name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintHelp(std::cout);
    return WithOutputWritten(ExitOk);
  }
  if (name == "--version") {
    std::cout << "sonavel-cli " << SONAVEL_VERSION << '\n';
    return WithOutputWritten(ExitOk);
  }
  for (const Command& command : CommandTable()) {
    if (command.Name != name) continue;
    const Arguments args(argv + 2, argv + argc);
    for (const auto& arg : args) {
      if (arg == "--help" || arg == "-h") {
        std::cout << "Usage : sonavel-cli " << command.Name << ' ' << command.Usage << '\n'
                  << command.Summary << '\n';
        return WithOutputWritten(ExitOk);
      }
    }
    try {
      return WithOutputWritten(command.Run ? command.Run(args, std::cout, std::cerr)
                                           : command.RunWithEnvironment(args, environment, std::cout, std::cerr));
    } catch (const std::bad_alloc&) {
      std::cerr << "sonavel-cli: mémoire insuffisante\n";
    } catch (const std::filesystem::filesystem_error& error) {
      std::cerr << "sonavel-cli: erreur sur le fichier " << error.path1().string() << " : "
                << sonavel::FileErrorReason(error.code().value()) << '\n';
    } catch (const std::runtime_error& error) {
      // The program's own errors (files, formats, measure lines) carry French messages.
      std::cerr << "sonavel-cli: " << error.what() << '\n';
    } catch (const std::exception& error) {
      std::cerr << "sonavel-cli: erreur interne (" << error.what() << ")\n";
    }
    return ExitError;
  }
  std::cerr << "sonavel-cli: commande inconnue « " << name << " »\n\n";
  PrintHelp(std::cerr);
  return ExitError;
}
