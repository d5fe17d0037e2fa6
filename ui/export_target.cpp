#include "ui/export_target.h"

#include <QDir>
#include <QFileInfo>

#include "consort/prompts.h"
#include "ui/file_dialogs.h"
#include "ui/save_rules.h"

namespace sonavel {

std::optional<std::string> AskExportPath(FileDialogs& dialogs, Prompts& prompts, const ExportTarget& target) {
  const auto choice = dialogs.AskSave({QString(), QString::fromStdString(target.Folder),
                                       QString::fromStdString(target.ProposedName), {target.Filter}, 0});
  if (!choice) return std::nullopt;
  std::string path = QDir::fromNativeSeparators(choice->Path).toStdString();
  if (NamePart(path).find('.') == std::string::npos) path += target.Extension;
  if (!MayReplace(prompts, path)) return std::nullopt;
  return path;
}

bool MayReplace(Prompts& prompts, const std::string& path) {
  return !QFileInfo::exists(QString::fromStdString(path)) ||
         prompts.Question(PromptKind::Confirmation, "Le fichier " + path + " existe déjà. Voulez-vous le remplacer ?",
                          Buttons::YesNo) == Answer::Yes;
}

std::string WithExtension(const std::string& name, const char* extension) {
  const auto dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + extension;
}

}  // namespace sonavel
