#include "desktop/TreeDialogs.h"

#include "desktop/TarnelProgram.h"
#include "ui_ConnectedTreesDialog.h"
#include "ui_TreeListDialog.h"

TTrees2::TTrees2(TarnelProgram& p, QWidget* owner)
    : QDialog(owner), program(p), ui(std::make_unique<Ui::TTrees2>()) {
  ui->setupUi(this);
  connect(ui->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->BitBtn2, &QPushButton::clicked, this, &TTrees2::BitBtn2Click);
}

TTrees2::~TTrees2() = default;

void TTrees2::SetContext(TDirContext Ctx) { Context = Ctx; }

void TTrees2::SetSingleCheck(bool B) { SingleCheck = B; }

void TTrees2::BitBtn2Click() {}

TTreesForm::TTreesForm(TarnelProgram& p, QWidget* owner)
    : QDialog(owner), program(p), ui(std::make_unique<Ui::TTreesForm>()) {
  ui->setupUi(this);
  connect(ui->BitBtn2, &QPushButton::clicked, this, &TTreesForm::BitBtn2Click);
  connect(ui->BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->BitBtn3, &QPushButton::clicked, this, &TTreesForm::BitBtn3Click);
}

TTreesForm::~TTreesForm() = default;

void TTreesForm::BitBtn3Click() {}

void TTreesForm::BitBtn2Click() { accept(); }

void TTreesForm::Timer1Timer() {}
