/*
 * Runs the settings dialog. SetLicForm gives it a directory context for a single showing;
 * showEvent fills the attribute combo from the engine state; Button1 browses for the top through
 * the shared object picker; and OK accepts only a top that exists and is a container. Hiding the
 * dialog drops the context again.
 */
#include "desktop/SettingsDialog.h"

#include <QSignalBlocker>

#include "desktop/Handlers.h"
#include "desktop/ObjectPicker.h"
#include "desktop/TarnelProgram.h"
#include "directory/NWHelper3.h"
#include "directory/NWObjects.h"
#include "engine/Settings.h"
#include "ui_SettingsDialog.h"

Ttoplicform::Ttoplicform(TarnelProgram& p, QWidget* owner)
    : QDialog(owner), program(p), ui(std::make_unique<Ui::Ttoplicform>()) {
  ui->setupUi(this);
  // A title bar without the system buttons, so the dialog closes only through its own buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  Edit1 = ui->Edit1;
  edit2 = ui->edit2;
  connect(ui->Button1, &QPushButton::clicked, this, &Ttoplicform::Button1Click);
  connect(ui->BitBtn1, &QPushButton::clicked, this, &Ttoplicform::BitBtn1Click);
  connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

Ttoplicform::~Ttoplicform() = default;

void Ttoplicform::SetLicForm(TDirContext Ctx) {
  Context = Ctx;
  ContextSet = true;
}

std::string Ttoplicform::TakeTop() {
  // Edit1 is rewritten only when TopOfSearchTree changes the text, so an already stored form
  // leaves the field untouched.
  const QString top = QString::fromStdString(TopOfSearchTree(Edit1->text().toStdString()));
  if (Edit1->text() != top) Edit1->setText(top);
  return top.toStdString();
}

void Ttoplicform::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (ByWindowSystem(event)) return;
  const EngineState& st = program.state;
  {
    // The blocker keeps the clear, the refill and the index restored from the engine state from
    // reaching any handler that is connected to edit2.
    QSignalBlocker quiet(edit2);
    edit2->clear();
    for (size_t i = 0; i < st.QueryAttrList.Count(); ++i)
      edit2->addItem(QString::fromStdString(st.QueryAttrList[i]));
    edit2->setCurrentIndex(static_cast<int>(st.QueryAttrIndex));
  }
  if (!ContextSet) {
    program.messages.ShowMessage("Internal error, context handle not set. SetLicForm");
    // A missing context is reported, and the showing goes on with context 0.
    Context = 0;
  }
}

void Ttoplicform::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (ByWindowSystem(event)) return;
  ContextSet = false;
}

void Ttoplicform::Button1Click() {
  RunHandler(program.messages, [this] {
    TcForm& picker = *program.cForm;
    picker.SetContext(Context);
    picker.ClearClassFilter();
    // The text of Edit1 becomes the picker's preselection; the chosen name replaces it only when
    // the picker ends with OK.
    picker.SetSelected(Edit1->text().toStdString());
    if (picker.exec() == QDialog::Accepted) Edit1->setText(QString::fromStdString(picker.FSelected));
  });
}

void Ttoplicform::Refuse(const char* message) {
  program.messages.ShowMessage(message);
  Edit1->setFocus();
}

void Ttoplicform::BitBtn1Click() {
  RunHandler(program.messages, [this] {
    const std::string top = TakeTop();
    // The existence check comes first, so a missing top is never tested for being a container.
    if (ProbeObject(Context, top) != 0) return Refuse("Top does not exist!");
    if (!IsContainer(Context, top)) return Refuse("Top: object is not a container!");
    accept();
  });
}
