// The login dialog TLoginForm: user name (chosen in the object picker with
// "...") and password for one tree. The password lives only in the masked
// field and is emptied on every close.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "platform/client/DirClient.h"

class TarnelProgram;
namespace Ui {
class TLoginForm;
}

class TLoginForm : public QDialog {
  Q_OBJECT

 public:
  TLoginForm(TarnelProgram& program, QWidget* owner);
  ~TLoginForm() override;

  /// Caption "Login into tree: " and the context's tree; Context := Ctx.
  void SetContext(TDirContext Ctx);
  /// The text of the name field.
  std::string UserName() const;

  TDirContext Context = 0;

 public slots:
  void Button1Click();
  void BitBtn1Click();
  void Edit1Exit();

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  /// The picked name N, or the User an Alias N stands for, into the name field.
  void TakePickedName(const std::string& N);

  TarnelProgram& program;
  std::unique_ptr<Ui::TLoginForm> ui;
};
