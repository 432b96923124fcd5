// The settings dialog Ttoplicform: the top of the search tree and the group
// attribute that stores the queries, per tree.
#pragma once

#include <QDialog>
#include <memory>

#include "platform/client/DirClient.h"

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

  TDirContext Context = 0;
  bool ContextSet = false;

 public slots:
  void Button1Click();
  void BitBtn1Click();

 private:
  TarnelProgram& program;
  std::unique_ptr<Ui::Ttoplicform> ui;
};
