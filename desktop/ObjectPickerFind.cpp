// TcForm's Find (the result list lv, Esc, Alt+Z) and Insert (the new-object
// button and the Insert key in the tree).
#include <QKeyEvent>

#include "desktop/ObjectPicker.h"
#include "desktop/TarnelProgram.h"
#include "ui_ObjectPicker.h"

void TcForm::ConnectFind() {}

void TcForm::keyPressEvent(QKeyEvent* event) { QDialog::keyPressEvent(event); }

void TcForm::BitBtn3Click() {}

void TcForm::BitBtn5Click() {}

void TcForm::lvSelectItem() {}
