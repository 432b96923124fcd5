// The login dialog TLoginForm: user name (chosen in the object picker with
// "...") and password for one tree.
#pragma once

#include <QDialog>
#include <memory>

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

  TDirContext Context = 0;

 public slots:
  void Button1Click();
  void BitBtn1Click();
  void Edit1Exit();

 private:
  TarnelProgram& program;
  std::unique_ptr<Ui::TLoginForm> ui;
};
