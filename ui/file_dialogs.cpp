#include "ui/file_dialogs.h"

#include <QDir>
#include <QFileDialog>

namespace sonavel {
namespace {

std::optional<FileChoice> Run(QWidget* parent, const FileRequest& request, QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent, request.Title, request.Folder);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setNameFilters(request.Filters);
  if (request.Filter < request.Filters.size()) dialog.selectNameFilter(request.Filters[request.Filter]);
  if (!request.FileName.isEmpty()) dialog.selectFile(request.FileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return FileChoice{QDir::toNativeSeparators(dialog.selectedFiles().front()),
                    static_cast<int>(request.Filters.indexOf(dialog.selectedNameFilter()))};
}

}  // namespace

std::optional<FileChoice> QtFileDialogs::AskOpen(const FileRequest& request) {
  return Run(parent_, request, QFileDialog::AcceptOpen);
}

std::optional<FileChoice> QtFileDialogs::AskSave(const FileRequest& request) {
  return Run(parent_, request, QFileDialog::AcceptSave);
}

}  // namespace sonavel
