#include "desktop/NewObjectDialog.h"

#include <QAbstractItemView>
#include <QStyleOptionMenuItem>
#include <algorithm>

#include "desktop/Handlers.h"
#include "desktop/ObjectPicker.h"
#include "desktop/TarnelProgram.h"
#include "directory/NWHelper3.h"
#include "directory/NWObjects.h"
#include "ui_NewObjectDialog.h"

namespace {

/// text without leading and trailing blanks and control characters.
std::string TrimBlanks(const std::string& text) {
  auto kept = [](char c) { return static_cast<unsigned char>(c) > ' '; };
  size_t first = 0;
  while (first < text.size() && !kept(text[first])) ++first;
  size_t last = text.size();
  while (last > first && !kept(text[last - 1])) --last;
  return text.substr(first, last - first);
}

/// The width the class popup needs for its widest entry with the icon. The
/// popup's menu-item delegate answers a fixed minimum width as its size hint,
/// so the style is asked what a menu item of each text and icon needs.
int ClassPopupWidth(const QComboBox* box) {
  QStyleOptionMenuItem item;
  item.initFrom(box);
  item.menuItemType = QStyleOptionMenuItem::Normal;
  item.checkType = QStyleOptionMenuItem::NonExclusive;
  item.maxIconWidth = box->iconSize().width() + 4;
  const QFontMetrics& metrics = box->fontMetrics();
  int widest = box->view()->sizeHintForColumn(0);
  for (int i = 0; i < box->count(); ++i) {
    item.text = box->itemText(i);
    item.icon = box->itemIcon(i);
    const QSize text(metrics.horizontalAdvance(item.text), metrics.height());
    widest = std::max(widest, box->style()->sizeFromContents(QStyle::CT_MenuItem, &item, text, box).width());
  }
  return widest;
}

const char* const kNameNotOnePart = "The name may not contain \".\" or \"\\\"";

}  // namespace

TNewObject::TNewObject(TarnelProgram& p, QWidget* owner)
    : QDialog(owner), program(p), ui(std::make_unique<Ui::TNewObject>()) {
  ui->setupUi(this);
  ComboBoxEx1 = ui->ComboBoxEx1;
  Edit1 = ui->Edit1;
  ComboBoxEx1->setPlaceholderText("<select object type>");
  connect(ui->BitBtn1, &QPushButton::clicked, this, &TNewObject::BitBtn1Click);
  connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  connect(Edit1, &QLineEdit::textChanged, this, &TNewObject::UpdateOkButton);
  connect(ComboBoxEx1, &QComboBox::currentIndexChanged, this, [this] {
    if (Tag == 0) UpdateOkButton();
  });
}

TNewObject::~TNewObject() = default;

void TNewObject::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (ByWindowSystem(event)) return;
  if (ParentDN.empty()) program.messages.ShowMessage("Internal Error");
  ComboBoxEx1->setCurrentIndex(-1);
  ComboBoxEx1->setFocus();
  const ImageList* icons = program.cForm ? &program.cForm->IL2 : nullptr;
  for (int i = 0; icons && i < ComboBoxEx1->count(); ++i)
    ComboBoxEx1->setItemIcon(i, icons->Icon(IconIndexForClass(ComboBoxEx1->itemText(i).toStdString())));
  QAbstractItemView* popup = ComboBoxEx1->view();
  popup->setMinimumWidth(ClassPopupWidth(ComboBoxEx1) + 2 * popup->frameWidth());
  ui->BitBtn1->setEnabled(false);
  Tag = 0;
}

void TNewObject::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (ByWindowSystem(event)) return;
  ParentDN.clear();
}

void TNewObject::UpdateOkButton() {
  ui->BitBtn1->setEnabled(ComboBoxEx1->currentIndex() >= 0 && !Edit1->text().isEmpty());
}

void TNewObject::Refuse(const char* message) {
  program.messages.Beep();
  program.messages.ShowMessage(message);
  Edit1->setFocus();
}

void TNewObject::BitBtn1Click() {
  RunHandler(program.messages, [this] {
    const std::string name = TrimBlanks(Edit1->text().toStdString());
    Edit1->setText(QString::fromStdString(name));
    if (name.empty()) return Refuse("The name is empty");
    // The name is one naming part: the caller joins it to the container with
    // a ".", so a "." or the "\" that escapes one would place it elsewhere.
    if (name.find_first_of(".\\") != std::string::npos) return Refuse(kNameNotOnePart);
    if (ProbeObject(Context, name + "." + ParentDN) == 0) return Refuse("Duplicate name");
    accept();
  });
}
