/*
 * Shows each question of the core as a modal QMessageBox over parent_ and turns the button pressed
 * back into an Answer. Message and Question both go through QuestionAt with no informative text.
 * The kind picks the icon and the caption, and the Buttons value picks the captioned buttons, each
 * paired with its answer.
 */
#include "ui/qt_prompts.h"

#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace sonavel {

QString PromptCaption(PromptKind kind) {
  switch (kind) {
    case PromptKind::Warning: return QStringLiteral("Avertissement");
    case PromptKind::Confirmation: return QStringLiteral("Confirmation");
    case PromptKind::Information: break;
  }
  // Information boxes, and any kind not listed above, take the program's name as caption.
  return QStringLiteral("Sonavel");
}

void QtPrompts::Message(const std::string& text) { QuestionAt(PromptKind::Information, text, {}, Buttons::Ok); }

Answer QtPrompts::Question(PromptKind kind, const std::string& text, Buttons buttons) {
  return QuestionAt(kind, text, {}, buttons);
}

Answer QtPrompts::QuestionAt(PromptKind kind, const std::string& text, const std::string& informative,
                             Buttons buttons) {
  const auto icon = kind == PromptKind::Warning        ? QMessageBox::Warning
                    : kind == PromptKind::Confirmation ? QMessageBox::Question
                                                       : QMessageBox::Information;
  QMessageBox box(icon, PromptCaption(kind), QString::fromStdString(text), QMessageBox::NoButton, parent_);
  if (!informative.empty()) box.setInformativeText(QString::fromStdString(informative));
  std::vector<std::pair<QPushButton*, Answer>> choices;
  auto add = [&](const char* caption, QMessageBox::ButtonRole role, Answer answer) {
    choices.emplace_back(box.addButton(QString::fromUtf8(caption), role), answer);
  };
  switch (buttons) {
    case Buttons::Ok:
      add("OK", QMessageBox::AcceptRole, Answer::Ok);
      break;
    case Buttons::OkStop:
      add("OK", QMessageBox::AcceptRole, Answer::Ok);
      add("Arrêter", QMessageBox::RejectRole, Answer::Stop);
      break;
    case Buttons::YesNo:
      add("&Oui", QMessageBox::YesRole, Answer::Yes);
      add("&Non", QMessageBox::NoRole, Answer::No);
      break;
    case Buttons::YesNoCancel:
      add("&Oui", QMessageBox::YesRole, Answer::Yes);
      add("&Non", QMessageBox::NoRole, Answer::No);
      add("Annuler", QMessageBox::RejectRole, Answer::Cancel);
      break;
  }
  // The first button added is the default. For YesNoCancel and OkStop, Escape presses the last
  // one, "Annuler" or "Arrêter".
  box.setDefaultButton(choices.front().first);
  if (buttons == Buttons::YesNoCancel || buttons == Buttons::OkStop) box.setEscapeButton(choices.back().first);
  box.exec();
  // A clicked button gives its paired answer. A box closed otherwise answers No to a yes/no
  // question, Ok to a message, and the last button's answer (Cancel or Stop) in the remaining
  // cases.
  for (const auto& [button, answer] : choices) {
    if (box.clickedButton() == button) return answer;
  }
  // Closed by the window's close box.
  return buttons == Buttons::YesNo ? Answer::No : buttons == Buttons::Ok ? Answer::Ok : choices.back().second;
}

}  // namespace sonavel
