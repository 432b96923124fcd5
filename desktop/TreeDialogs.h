// The tree dialogs: TTrees2, the trees the workstation is authenticated to
// (with "More" to bring in a further one), TTreesForm, "Select Tree", the
// trees visible on the network, and ConnectTree, which makes a tree usable.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "platform/base/StringList.h"
#include "platform/client/DirClient.h"

class QListWidget;
class QTimer;
class TarnelProgram;
namespace Ui {
class TTrees2;
class TTreesForm;
}  // namespace Ui

/// A tree ConnectTree made usable: a context opened on it (freed with the
/// entry) and the user who logged in, "" when no login was needed.
struct treeobj : ListObject {
  treeobj(TDirContext ctx, std::string userName) : Context(ctx), UserName(std::move(userName)) {}
  ~treeobj() override;
  treeobj(const treeobj&) = delete;
  treeobj& operator=(const treeobj&) = delete;

  TDirContext Context;
  std::string UserName;
};

/// True when TreeName is usable through Ctx's workstation: already
/// authenticated, or logged in to now in the login dialog on a new context.
/// The first use for a tree adds its treeobj to TTrees2::TreeObjs. A tree
/// the new context cannot be switched to (one the directory does not know)
/// throws the directory error before any login, and nothing changes.
bool ConnectTree(TarnelProgram& program, TDirContext Ctx, const std::string& TreeName);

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
  /// The trees, one check box each; filled and read by the caller.
  QListWidget* CheckListBox1;
  /// Tree name (any case) to treeobj, for the whole run.
  StringList TreeObjs;

 public slots:
  void BitBtn2Click();  // More
  /// No Cancel: Esc and the window's close leave the dialog open.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void CheckListBox1ClickCheck(int row);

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
  /// OK: the selected line, else the previous choice; with neither (or an
  /// empty line) the dialog stays open.
  void BitBtn2Click();
  void Timer1Timer();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  /// Lists the tree that the server at address reports, or says it was not found.
  void AddServerTree(const std::string& address);

  TarnelProgram& program;
  std::unique_ptr<Ui::TTreesForm> ui;
  QTimer* Timer1;
};
