// The tree dialogs: TTrees2, the trees the workstation is authenticated to
// (with "More" to bring in a further one), and TTreesForm, "Select Tree",
// the trees visible on the network.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "platform/client/DirClient.h"

class TarnelProgram;
namespace Ui {
class TTrees2;
class TTreesForm;
}  // namespace Ui

class TTrees2 : public QDialog {
  Q_OBJECT

 public:
  /// The context's value until SetContext is called.
  static constexpr TDirContext kUnsetContext = 0x34512356;

  TTrees2(TarnelProgram& program, QWidget* owner);
  ~TTrees2() override;

  void SetContext(TDirContext Ctx);
  /// True: ticking one tree unticks all others.
  void SetSingleCheck(bool B);

  TDirContext Context = kUnsetContext;
  bool SingleCheck = false;

 public slots:
  void BitBtn2Click();  // More

 private:
  TarnelProgram& program;
  std::unique_ptr<Ui::TTrees2> ui;
};

class TTreesForm : public QDialog {
  Q_OBJECT

 public:
  /// The context's value until a caller sets it.
  static constexpr TDirContext kUnsetContext = 0xAA553355;

  TTreesForm(TarnelProgram& program, QWidget* owner);
  ~TTreesForm() override;

  TDirContext Context = kUnsetContext;
  /// The tree chosen on OK; kept between uses.
  std::string TreeName;

 public slots:
  void BitBtn3Click();  // Add
  void BitBtn2Click();  // OK
  void Timer1Timer();

 private:
  TarnelProgram& program;
  std::unique_ptr<Ui::TTreesForm> ui;
};
