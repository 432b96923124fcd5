// The new-object dialog TNewObject ("Create New Object"): the class and the
// name of an object the picker creates below a container. It creates nothing.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "platform/client/DirClient.h"

class QComboBox;
class QLineEdit;
class TarnelProgram;
namespace Ui {
class TNewObject;
}

class TNewObject : public QDialog {
  Q_OBJECT

 public:
  TNewObject(TarnelProgram& program, QWidget* owner);
  ~TNewObject() override;

  /// The context of the duplicate-name test.
  TDirContext Context = 0;
  /// The container that receives the object; emptied whenever the dialog hides.
  std::string ParentDN;
  /// Non-zero while the caller fills the class list.
  int Tag = 0;

  /// The class box (its items the class names, its text the chosen class)
  /// and the name field, which the caller fills and reads.
  QComboBox* ComboBoxEx1;
  QLineEdit* Edit1;

 public slots:
  /// OK enabled exactly while a class is chosen and the name is not empty.
  void UpdateOkButton();
  /// OK: refuses an empty name, a name that is not one naming part and the
  /// name of an object the container holds; the dialog then stays open.
  void BitBtn1Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  /// A beep, the message, the focus back into the name field.
  void Refuse(const char* message);

  TarnelProgram& program;
  std::unique_ptr<Ui::TNewObject> ui;
};
