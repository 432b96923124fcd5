// The settings dialog Ttoplicform: the top of the search tree and the group
// attribute that stores the queries, per tree. Its attribute list shows the
// engine's offered attributes; OK makes the entry chosen the query attribute.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "platform/client/DirClient.h"

class QComboBox;
class QLineEdit;
class TarnelProgram;
namespace Ui {
class Ttoplicform;
}

class Ttoplicform : public QDialog {
  Q_OBJECT

 public:
  Ttoplicform(TarnelProgram& program, QWidget* owner);
  ~Ttoplicform() override;

  /// Gives the dialog its context; needed before every showing.
  void SetLicForm(TDirContext Ctx);
  /// The top in Edit1 as it is stored (TopOfSearchTree), shown in Edit1 from
  /// then on.
  std::string TakeTop();

  TDirContext Context = 0;
  bool ContextSet = false;
  /// The top of the search tree, and the attributes offered for the queries.
  QLineEdit* Edit1;
  QComboBox* edit2;

 public slots:
  void Button1Click();
  void BitBtn1Click();

 protected:
  /// FormShow: the attribute list from the engine's settings, and the
  /// message when SetLicForm was not called.
  void showEvent(QShowEvent* event) override;
  /// FormHide: the next showing needs a new SetLicForm. The attribute chosen
  /// becomes the query attribute only through the caller's OK.
  void hideEvent(QHideEvent* event) override;

 private:
  /// The refusal of OK: the message, the focus back into the top field.
  void Refuse(const char* message);

  TarnelProgram& program;
  std::unique_ptr<Ui::Ttoplicform> ui;
};
