#include "desktop/SettingsDialog.h"

#include "desktop/TarnelProgram.h"
#include "ui_SettingsDialog.h"

Ttoplicform::Ttoplicform(TarnelProgram& p, QWidget* owner)
    : QDialog(owner), program(p), ui(std::make_unique<Ui::Ttoplicform>()) {
  ui->setupUi(this);
  connect(ui->Button1, &QPushButton::clicked, this, &Ttoplicform::Button1Click);
  connect(ui->BitBtn1, &QPushButton::clicked, this, &Ttoplicform::BitBtn1Click);
  connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

Ttoplicform::~Ttoplicform() = default;

void Ttoplicform::SetLicForm(TDirContext Ctx) {
  Context = Ctx;
  ContextSet = true;
}

void Ttoplicform::Button1Click() {}

void Ttoplicform::BitBtn1Click() { accept(); }
