#include "desktop/AboutBox.h"

#include "desktop/TarnelProgram.h"
#include "ui_AboutBox.h"

TAbout::TAbout(TarnelProgram& p, QWidget* owner) : QDialog(owner), program(p), ui(std::make_unique<Ui::TAbout>()) {
  ui->setupUi(this);
  setFixedSize(555, 290);
}

TAbout::~TAbout() = default;
