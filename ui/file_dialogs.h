// Asking the user for a file name to open or to save under. The desktop program shows Qt's file
// dialogs; tests give scripted answers.
#pragma once
#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <optional>
#include <vector>

namespace sonavel {

struct FileRequest {
  QString Title;
  QString Folder;    // initial folder
  QString FileName;  // initial file name
  QStringList Filters;
  int Filter = 0;  // initially selected filter
};

struct FileChoice {
  QString Path;    // full path
  int Filter = 0;  // the filter selected when the dialog closed
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual std::optional<FileChoice> AskOpen(const FileRequest& request) = 0;
  // Does not ask about replacing an existing file: the caller asks once it knows the final name.
  virtual std::optional<FileChoice> AskSave(const FileRequest& request) = 0;
};

class QtFileDialogs : public FileDialogs {
 public:
  explicit QtFileDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }
  std::optional<FileChoice> AskOpen(const FileRequest& request) override;
  std::optional<FileChoice> AskSave(const FileRequest& request) override;

 private:
  QWidget* parent_;
};

// Answers from a script (nothing = cancelled) and records every request.
class ScriptedFileDialogs : public FileDialogs {
 public:
  void Script(std::optional<FileChoice> answer) { answers_.push_back(std::move(answer)); }
  std::optional<FileChoice> AskOpen(const FileRequest& request) override { return Next(request); }
  std::optional<FileChoice> AskSave(const FileRequest& request) override { return Next(request); }
  const std::vector<FileRequest>& Requests() const { return requests_; }

 private:
  std::optional<FileChoice> Next(const FileRequest& request) {
    requests_.push_back(request);
    if (answers_.empty()) return std::nullopt;
    auto answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  std::deque<std::optional<FileChoice>> answers_;
  std::vector<FileRequest> requests_;
};

}  // namespace sonavel
