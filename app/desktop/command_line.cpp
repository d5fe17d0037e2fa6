#include "app/desktop/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <string>
#include <vector>

#include "ui/french.h"

namespace sonavel {
namespace {

// The program's options, in French. Qt's texts around them ("Utilisation :", "Option inconnue")
// come from its French catalogue once it is installed.
void DescribeOptions(QCommandLineParser& parser) {
  // "-platform offscreen" as Qt writes its own options; "-h" and "-v" keep working.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(
      QStringLiteral("Sonavel : éditer et jouer des tablatures polyphoniques en intonation juste."));
  // Qt's French translation leaves its own help options in English: they are described here.
  parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                      QStringLiteral("Affiche cette aide et s'arrête.")));
  parser.addOption(QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")},
                                      QStringLiteral("Affiche la version et s'arrête.")));
  parser.addOption(QCommandLineOption(
      QStringLiteral("midi-out"),
      QStringLiteral("Sortie MIDI : embedded (synthétiseur intégré, par défaut), alsa:PORT ou "
                     "recording (aucun son). Remplace SONAVEL_MIDI_OUT et le réglage « sortie »."),
      QStringLiteral("NOM")));
  parser.addOption(QCommandLineOption(
      QStringLiteral("verbose"),
      QStringLiteral("Montre sur la sortie d'erreur les messages des bibliothèques de son (FluidSynth, ALSA), "
                     "en anglais ; sans cette option, ils sont tus.")));
  // Qt's own options, which the application takes before the program sees its arguments.
  for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin", "display", "style",
                           "stylesheet", "session", "qwindowgeometry", "qwindowicon", "qwindowtitle"}) {
    QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("valeur"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
    QCommandLineOption option(QString::fromLatin1(name));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  parser.addPositionalArgument(QStringLiteral("fichier"),
                               QStringLiteral("Tablature (.snv, .html) ouverte au démarrage."),
                               QStringLiteral("[fichier]"));
}

bool Answers(const QCommandLineParser& parser) {
  return parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("version"));
}

void Print(std::FILE* stream, const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
  std::fflush(stream);
}

}  // namespace

std::optional<int> AnswerCommandLine(int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

  // Most starts name a file or nothing: they are told apart without creating any application.
  {
    QCommandLineParser parser;
    DescribeOptions(parser);
    if (parser.parse(arguments) && !Answers(parser)) return std::nullopt;
  }

  // An application without a display, only for Qt's French texts and the program's name.
  std::string name = "sonavel";
  std::vector<char*> appArgv{name.data(), nullptr};
  int appArgc = 1;
  QCoreApplication app(appArgc, appArgv.data());
  QCoreApplication::setApplicationName(QStringLiteral("sonavel"));
  QCoreApplication::setApplicationVersion(QStringLiteral(SONAVEL_VERSION));
  InstallFrenchTranslations(app);

  QCommandLineParser parser;
  DescribeOptions(parser);
  if (!parser.parse(arguments)) {
    Print(stderr, QStringLiteral("sonavel : ") + parser.errorText() + QLatin1Char('\n'));
    Print(stderr, QStringLiteral("« sonavel --help » liste les options.\n"));
    return 2;
  }
  if (!parser.isSet(QStringLiteral("version"))) {
    Print(stdout, parser.helpText());
    Print(stdout, QStringLiteral("\nEnvironnement :\n"
                                 "  SONAVEL_MIDI_OUT=NOM   la sortie MIDI quand --midi-out n'est pas donnée\n"
                                 "  SONAVEL_CALIBRATION=0  le synthétiseur intégré sans correction de l'accord\n"
                                 "\nVoir aussi : man sonavel\n"));
    return 0;
  }
  Print(stdout, QCoreApplication::applicationName() + QLatin1Char(' ') +
                    QCoreApplication::applicationVersion() + QLatin1Char('\n'));
  return 0;
}

}  // namespace sonavel
