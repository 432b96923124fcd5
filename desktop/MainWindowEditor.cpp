// TForm1's group row, query editor and list pages: the handlers and the
// engine's hooks into the editor.
#include "desktop/MainWindow.h"
#include "desktop/TarnelProgram.h"
#include "ui_MainWindow.h"

void TForm1::ConnectEditor() {}

void TForm1::FormCloseQuery(bool& CanClose) { CanClose = true; }

void TForm1::QueriesLoaded() {}
void TForm1::SelectQuery(int /*index*/) {}
void TForm1::SetFilterCaret(int /*pos*/) {}
void TForm1::ShowQueryFlags(int /*flags*/) {}
void TForm1::ShowQueryUrl(const std::string& /*url*/) {}

void TForm1::Button1Click() {}
void TForm1::Button5Click() {}
void TForm1::ComboBox1Change() {}
void TForm1::BitBtn13Click() {}
void TForm1::BitBtn14Click() {}
void TForm1::BitBtn3Click() {}
void TForm1::BitBtn4Click() {}
void TForm1::cboxChange() {}
void TForm1::CheckBox1Click() {}
void TForm1::CheckBox2Click() {}
void TForm1::RadioButton1Click() {}
void TForm1::edit3aChange() {}
void TForm1::BitBtn1Click() {}
void TForm1::BitBtn2Click() {}
void TForm1::BitBtn5Click() {}
void TForm1::BitBtn6Click() {}
void TForm1::BitBtn7Click() {}
void TForm1::BitBtn8Click() {}
void TForm1::BitBtn9Click() {}
void TForm1::BitBtn10Click() {}
void TForm1::BitBtn11Click() {}
void TForm1::BitBtn12Click() {}
