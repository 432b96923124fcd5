#include "desktop/NewObjectDialog.h"

#include "desktop/TarnelProgram.h"
#include "ui_NewObjectDialog.h"

TNewObject::TNewObject(TarnelProgram& p, QWidget* owner)
    : QDialog(owner), program(p), ui(std::make_unique<Ui::TNewObject>()) {
  ui->setupUi(this);
  connect(ui->BitBtn1, &QPushButton::clicked, this, &TNewObject::BitBtn1Click);
  connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TNewObject::~TNewObject() = default;

void TNewObject::UpdateOkButton() {}

void TNewObject::BitBtn1Click() { accept(); }
