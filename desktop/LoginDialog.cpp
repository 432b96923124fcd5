#include "desktop/LoginDialog.h"

#include "desktop/TarnelProgram.h"
#include "directory/NWBase.h"
#include "ui_LoginDialog.h"

TLoginForm::TLoginForm(TarnelProgram& p, QWidget* owner)
    : QDialog(owner), program(p), ui(std::make_unique<Ui::TLoginForm>()) {
  ui->setupUi(this);
  connect(ui->Button1, &QPushButton::clicked, this, &TLoginForm::Button1Click);
  connect(ui->BitBtn1, &QPushButton::clicked, this, &TLoginForm::BitBtn1Click);
  connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TLoginForm::~TLoginForm() = default;

void TLoginForm::SetContext(TDirContext Ctx) {
  setWindowTitle(QString::fromStdString("Login into tree: " + GetTreeName(Ctx)));
  Context = Ctx;
}

void TLoginForm::Button1Click() {}

void TLoginForm::BitBtn1Click() { accept(); }

void TLoginForm::Edit1Exit() {}
