// Every message box, question, input prompt, beep and link of the desktop
// program goes through this one interface: Qt's dialogs in the program, a
// scripted stand-in in the tests.
#pragma once

#include <string>

/// The answer to a "Confirm" question.
enum class Answer { Yes, No };

/// What a "Confirm" box answers when it is dismissed without a button (Esc,
/// the close box): Qt's Yes/No box takes its No button for both, so a
/// dismissed unsaved-data question keeps the edits.
inline constexpr Answer kDismissedAnswer = Answer::No;

class Messages {
 public:
  virtual ~Messages() = default;
  /// A modal box titled "Tarnel" with one OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  /// An exception that ended a handler, shown as the class library's default
  /// handler shows one: titled "Tarnel", an error sign, OK.
  virtual void ShowError(const std::string& text) = 0;
  /// A modal question titled "Confirm" with the buttons "&Yes" and "&No";
  /// kDismissedAnswer when the box is dismissed.
  virtual Answer Confirm(const std::string& text) = 0;
  /// An input prompt; false when cancelled, else value holds the text typed.
  virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;
  /// The system's default beep.
  virtual void Beep() = 0;
  /// Opens a web or "mailto:" link with the desktop's handler; false when it
  /// could not be opened.
  virtual bool OpenLink(const std::string& link) = 0;
};

/// The program's implementation with QMessageBox, QInputDialog,
/// QApplication::beep and QDesktopServices.
class QtMessages : public Messages {
 public:
  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override;
  Answer Confirm(const std::string& text) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  void Beep() override;
  bool OpenLink(const std::string& link) override;
};
