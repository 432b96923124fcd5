// `make screenshots`: the windows on the demo tree, grabbed offscreen and
// written as PNG files into $TARNEL_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>

#include "desktop/AboutBox.h"
#include "desktop/LoginDialog.h"
#include "desktop/MainWindow.h"
#include "desktop/NewObjectDialog.h"
#include "desktop/ObjectPicker.h"
#include "desktop/SettingsDialog.h"
#include "desktop/TreeDialogs.h"
#include "tests/desktop/DesktopFixture.h"

namespace {

QString OutputDir() {
  const char* dir = std::getenv("TARNEL_SCREENSHOT_DIR");
  return dir ? QString(dir) : QDir::currentPath();
}

void Save(QWidget* w, const QString& name) {
  QString path = OutputDir() + "/" + name + ".png";
  ASSERT_TRUE(w->grab().save(path)) << path.toStdString();
}

}  // namespace

class Screenshots : public DesktopTest {};

TEST_F(Screenshots, MainWindow) {
  UseDemoTree();
  StartProgram();
  program->Form1->show();
  QTest::qWait(50);
  Save(program->Form1.get(), "main-window");
}

// The tree dialogs, the login, the settings and the new-object dialog, each
// shown on its own (not modally) over the demo tree and a second tree.
class DialogScreenshots : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    UseDemoTree();
    ImportTree("ACME_TREE", "dn: o=ACME\nobjectClass: organization\no: ACME\n");
    StartProgram();
  }
  void Shoot(QDialog* dialog, const QString& name) {
    dialog->show();
    QTest::qWait(120);
    Save(dialog, name);
    dialog->hide();
  }
};

TEST_F(DialogScreenshots, TreeAndLoginDialogs) {
  TTrees2& trees2 = *program->Trees2;
  trees2.setWindowTitle("Current connected trees");
  trees2.SetContext(program->state.DSContext);
  for (const char* tree : {"ACME_TREE", "CORP"}) {
    auto* item = new QListWidgetItem(tree, trees2.CheckListBox1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(std::string(tree) == "CORP" ? Qt::Checked : Qt::Unchecked);
  }
  Shoot(&trees2, "connected-trees");

  program->TreesForm->Context = program->state.DSContext;
  Shoot(program->TreesForm.get(), "select-tree");

  TLoginForm& login = *program->LoginForm;
  login.SetContext(program->state.DSContext);
  login.findChild<QLineEdit*>("Edit1")->setText("admin.CORP");
  login.findChild<QLineEdit*>("Edit2")->setText("not-the-password");
  login.show();
  QTest::qWait(120);
  Save(&login, "login");
  login.hide();
}

TEST_F(DialogScreenshots, SettingsAndNewObject) {
  Ttoplicform& settings = *program->toplicform;
  settings.setWindowTitle("Settings for tree: CORP");
  settings.Edit1->setText("[ROOT]");
  settings.SetLicForm(program->state.DSContext);
  Shoot(&settings, "settings");

  TNewObject& newObject = *program->NewObject;
  newObject.Tag = 1;
  newObject.ComboBoxEx1->clear();
  for (const char* c : {"Group", "Workstation Group", "zenWorkstationGroup"})
    newObject.ComboBoxEx1->addItem(c);
  newObject.ParentDN = "CORP";
  newObject.Context = program->state.DSContext;
  newObject.show();
  QTest::qWait(120);
  Save(&newObject, "new-object");
  newObject.ComboBoxEx1->showPopup();
  QTest::qWait(120);
  if (QWidget* popup = newObject.ComboBoxEx1->view()->window()) Save(popup, "new-object-types");
  newObject.ComboBoxEx1->hidePopup();
  newObject.hide();
}
