/*
 * Runs the login dialog. The "..." button opens the shared object picker limited to User and
 * Alias, resolving an Alias to its User, and OK logs into the context's tree with the typed name
 * and password. The password field shows stars through a proxy style, its copied text is zeroed
 * when the login handler returns, and the field is emptied whenever the dialog is really hidden.
 * SetContext must come first, because picking and logging in both use Context.
 */
#include "desktop/LoginDialog.h"

#include <QApplication>
#include <QProxyStyle>
#include <algorithm>

#include "desktop/Handlers.h"
#include "desktop/ObjectPicker.h"
#include "desktop/TarnelProgram.h"
#include "directory/NWBase.h"
#include "directory/NWHelper3.h"
#include "ui_LoginDialog.h"

namespace {

// Name and password travel in 256-byte buffers.
constexpr size_t kMaxLoginText = 255;

/// Overwrites a copy of the password before its memory is given back.
class WipedText {
 public:
  explicit WipedText(std::string text) : text_(std::move(text)) {}
  // Zeroes every character of this copy before std::string releases its memory.
  ~WipedText() { std::fill(text_.begin(), text_.end(), '\0'); }
  // Copying is deleted, so no second copy can be made from the object that its destructor would
  // not wipe.
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

/// The application's look with every character of a password shown as "*".
class StarPasswordStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    // Answers the password-character hint with the code of '*'; every other hint goes to the base
    // style.
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

}  // namespace

TLoginForm::TLoginForm(TarnelProgram& p, QWidget* owner)
    : QDialog(owner), program(p), ui(std::make_unique<Ui::TLoginForm>()) {
  ui->setupUi(this);
  // Wraps a new instance of the application's current style, chosen by name. It is parented to the
  // dialog so it is deleted with it, and only Edit2 uses it.
  auto* stars = new StarPasswordStyle(QApplication::style()->name());
  stars->setParent(this);
  ui->Edit2->setStyle(stars);
  connect(ui->Button1, &QPushButton::clicked, this, &TLoginForm::Button1Click);
  connect(ui->BitBtn1, &QPushButton::clicked, this, &TLoginForm::BitBtn1Click);
  connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  // editingFinished fires on Enter or when focus leaves the field, and that runs Edit1Exit.
  connect(ui->Edit1, &QLineEdit::editingFinished, this, &TLoginForm::Edit1Exit);
}

TLoginForm::~TLoginForm() = default;

void TLoginForm::SetContext(TDirContext Ctx) {
  setWindowTitle(QString::fromStdString("Login into tree: " + GetTreeName(Ctx)));
  Context = Ctx;
}

std::string TLoginForm::UserName() const { return ui->Edit1->text().toStdString(); }

void TLoginForm::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (ByWindowSystem(event)) return;
  // Because the field is cleared only on real hides, a minimise keeps the password, while every
  // close, by OK or Cancel, empties it.
  ui->Edit2->clear();
}

void TLoginForm::Button1Click() {
  RunHandler(program.messages, [this] {
    TcForm& picker = *program.cForm;
    picker.SetContext(Context);
    picker.setWindowTitle("Select User/Alias");
    picker.SetAllLeafs(true);
    picker.ClearClassFilter();
    picker.AddClassFilter("User");
    picker.AddClassFilter("Alias");
    picker.SetSelected(UserName());
    // The picker is shared, so its context, title, leaf mode and class filter are reset before
    // each use; only an accepted pick changes the name field.
    if (picker.exec() == QDialog::Accepted) TakePickedName(picker.FSelected);
  });
}

void TLoginForm::TakePickedName(const std::string& N) {
  // Any class other than Alias is taken exactly as picked.
  if (ObjectClassOf(Context, N) != "Alias") {
    ui->Edit1->setText(QString::fromStdString(N));
    return;
  }
  const std::string target = ResolveAlias(Context, N);
  // An Alias that points at something other than a User leaves the name field unchanged and shows
  // a message instead.
  if (ObjectClassOf(Context, target) == "User") {
    ui->Edit1->setText(QString::fromStdString(target));
  } else {
    program.messages.ShowMessage("Alias object is not am alias of User objects!");
  }
}

void TLoginForm::Edit1Exit() {
  const QString name = ui->Edit1->text();
  // Drops one leading dot and keeps at most 255 characters after it: ".admin.org" becomes
  // "admin.org", while "..x" becomes ".x".
  if (name.startsWith('.')) ui->Edit1->setText(name.mid(1, 255));
}

void TLoginForm::BitBtn1Click() {
  const std::string name = UserName();
  const WipedText password(ui->Edit2->text().toStdString());
  // A text too long for its buffer is refused like a wrong password, never cut.
  const bool fits = name.size() <= kMaxLoginText && password.Text().size() <= kMaxLoginText;
  // A non-zero DirLogin result gives the same message as an oversized text. On success, accept
  // closes the dialog, and on either path the password copy is wiped when the function returns.
  if (!fits || DirLogin(Context, 0, name.c_str(), password.Text().c_str(), nullptr) != 0) {
    program.messages.ShowMessage("Login Fails, try again");
    return;
  }
  accept();
}
