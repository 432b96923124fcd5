/*
 * Implements Messages with modal Qt dialogs run by exec, each owned by the active window, so every
 * call waits until the user answers.
 */
#include "desktop/Messages.h"

#include <QApplication>
#include <QDesktopServices>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace {

const char* const kTitle = "Tarnel";

// Null when no window of the application is active; the box is then a top-level window.
QWidget* ActiveOwner() { return QApplication::activeWindow(); }

void ShowBox(QMessageBox::Icon icon, const std::string& text) {
  QMessageBox box(icon, kTitle, QString::fromStdString(text), QMessageBox::Ok, ActiveOwner());
  box.exec();
}

}  // namespace

void QtMessages::ShowMessage(const std::string& text) { ShowBox(QMessageBox::NoIcon, text); }

void QtMessages::ShowError(const std::string& text) { ShowBox(QMessageBox::Critical, text); }

// The buttons are added by hand with Esc mapped to No. clickedButton is neither button when the
// box is closed another way, which gives kDismissedAnswer.
Answer QtMessages::Confirm(const std::string& text) {
  QMessageBox box(QMessageBox::Question, "Confirm", QString::fromStdString(text), QMessageBox::NoButton,
                  ActiveOwner());
  QPushButton* yes = box.addButton("&Yes", QMessageBox::YesRole);
  QPushButton* no = box.addButton("&No", QMessageBox::NoRole);
  box.setEscapeButton(no);
  box.exec();
  if (box.clickedButton() == yes) return Answer::Yes;
  return box.clickedButton() == no ? Answer::No : kDismissedAnswer;
}

// The prompt starts with the current value, and value is changed only when the dialog is accepted.
bool QtMessages::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  bool ok = false;
  QString text =
      QInputDialog::getText(ActiveOwner(), QString::fromStdString(caption), QString::fromStdString(prompt),
                            QLineEdit::Normal, QString::fromStdString(value), &ok);
  if (ok) value = text.toStdString();
  return ok;
}

void QtMessages::Beep() { QApplication::beep(); }

bool QtMessages::OpenLink(const std::string& link) {
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(link)));
}
