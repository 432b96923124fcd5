/*
 * Builds the about dialog: it draws the product picture, styles the labels and, on each real show,
 * fills in the system, memory and version-block lines before starting a timer-driven fade. The 5
 * ms timer moves alpha_ by Tag: +kFadeStep after a show, -kFadeStep after Close, and the fade-out
 * ends the dialog. Paints of the gradient box and clicks on the link labels reach the dialog
 * through its event filter, and links open through the program's messages. ReadOsVersion and
 * ReadMemory can be replaced before the box is shown.
 */
#include "desktop/AboutBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QStyle>
#include <QTimer>

#include "desktop/Handlers.h"
#include "desktop/TarnelProgram.h"
#include "desktop/VersionBlock.h"
#include "ui_AboutBox.h"

namespace {

const char* const kContactMail = "tarnel@tarnel.example";
// The forum link passes through a buffer of 260 bytes.
constexpr int kMaxLinkLength = 259;

/// The number after the release's first "-": "6.1.0-18-amd64" gives 18.
unsigned ServiceLevelOf(const std::string& release) {
  size_t dash = release.find('-');
  if (dash == std::string::npos) return 0;
  unsigned level = 0;
  // Reading stops at the first non-digit, so "5abc" after the dash gives 5, and a dash followed by
  // a letter gives 0.
  for (size_t i = dash + 1; i < release.size() && release[i] >= '0' && release[i] <= '9'; ++i) {
    level = level * 10 + static_cast<unsigned>(release[i] - '0');
    // The loop stops once the value first exceeds 100000, so a long run of digits cannot wrap the
    // unsigned; such a result lies between 100001 and 1000009.
    if (level > 100000) break;
  }
  return level;
}

// A 217 x 49 transparent picture with a faint white rounded frame, inset by one pixel so the
// 2-pixel pen stays inside, and the product name centred in bold 30-pixel Arial.
QPixmap ProductPicture() {
  QPixmap picture(217, 49);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(255, 255, 255, 40));
  p.setPen(QPen(Qt::white, 2));
  p.drawRoundedRect(QRectF(1, 1, 215, 47), 10, 10);
  QFont f("Arial");
  f.setPixelSize(30);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(0, 0, 217, 49), Qt::AlignCenter, "Tarnel");
  return picture;
}

}  // namespace

// Splits os.name at its first blank: the part before it is joined with major.minor, and the part
// after it is read for the service level. For example, "Linux 6.1.0-18-amd64" with major 6 and
// minor 1 gives "Linux 6.1" and service level 18.
SystemVersion SystemVersionOf(const OsVersionInfo& os) {
  SystemVersion v;
  size_t blank = os.name.find(' ');
  std::string system = os.name.substr(0, blank);
  std::string release = blank == std::string::npos ? std::string() : os.name.substr(blank + 1);
  // An empty first word, as in an empty name or one that starts with a blank, gives an empty name
  // rather than " 6.1".
  v.name = system.empty() ? std::string()
                          : system + " " + std::to_string(os.major) + "." + std::to_string(os.minor);
  v.build = os.build;
  v.servicePack = ServiceLevelOf(release);
  return v;
}

QString WindowsVersionLine(const SystemVersion& v) {
  QString name = QString::fromStdString(v.name);
  if (v.servicePack == 0) return QString("%1 (Build %2)").arg(name).arg(v.build);
  return QString("%1 (Build %2: SP%3)").arg(name).arg(v.build).arg(v.servicePack);
}

// Integer division drops the remainder: 1536 bytes show as "1 KB".
QString MemoryLine(uint64_t totalBytes) { return QString("%1 KB").arg(totalBytes / 1024); }

TAbout::TAbout(TarnelProgram& p, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ReadOsVersion(GetOsVersion),
      ReadMemory(GetMemoryStatus),
      program(p),
      ui(std::make_unique<Ui::TAbout>()) {
  ui->setupUi(this);
  setFixedSize(555, 290);
  // Runs after setupUi, because it restyles the labels that setupUi created.
  SetFonts();
  ui->Image1->setPixmap(ProductPicture());
  ui->Label5->setText(kContactMail);
  ui->BitBtnWithColor1->setStyleSheet("background-color: rgb(166, 202, 240);");
  ui->BitBtnWithColor1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  // eventFilter paints the gradient box and takes the link labels' clicks, so each of these
  // widgets needs the filter installed.
  ui->JvGradient1->installEventFilter(this);
  for (QLabel* link : {ui->Label5, ui->Label8, ui->Label10, ui->Label18, ui->forum})
    link->installEventFilter(this);
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // With step 4 every 5 ms, a fade-in from 0 goes 0, 4, ..., 248 and then jumps to 255, which
  // takes about 63 ticks.
  Timer1->setInterval(5);
  connect(Timer1, &QTimer::timeout, this, &TAbout::Timer1Timer);
  connect(ui->BitBtnWithColor1, &QPushButton::clicked, this, &TAbout::BitBtn1Click);
  // Starts fully transparent, so the first show fades in from nothing.
  SetAlpha(0);
}

TAbout::~TAbout() = default;

void TAbout::SetFonts() {
  // The Base colour is read from the dialog's palette before the labels are restyled; the three
  // system lines are given it at the end.
  const QColor system = palette().color(QPalette::Base);
  for (QLabel* l : findChildren<QLabel*>()) {
    QFont f("Arial");
    f.setBold(true);
    f.setPixelSize(11);
    l->setFont(f);
    QPalette colours = l->palette();
    colours.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(colours);
  }
  for (QLabel* l : {ui->forum, ui->Label5, ui->Label10, ui->Label18}) {
    QFont f = l->font();
    f.setPixelSize(13);
    l->setFont(f);
  }
  QFont name = ui->Label4->font();
  name.setPixelSize(16);
  ui->Label4->setFont(name);
  QFont underlined = ui->forum->font();
  underlined.setUnderline(true);
  ui->forum->setFont(underlined);
  for (QLabel* l : {ui->lblWindowsVersion, ui->Label2, ui->lblMemory}) {
    QPalette colours = l->palette();
    colours.setColor(QPalette::WindowText, system);
    l->setPalette(colours);
  }
  // Sizes depend on the fonts just set, so the labels are fitted again here.
  FitLabels();
}

void TAbout::FitLabels() {
  // Labels size themselves to their text from their top left corner; the
  // memory line keeps its fixed width, right-aligned.
  for (QLabel* l : findChildren<QLabel*>()) {
    if (l != ui->lblMemory && l != ui->Image1) l->adjustSize();
  }
}

bool TAbout::FadeRunning() const { return Timer1->isActive(); }

void TAbout::SetAlpha(int alpha) {
  alpha_ = alpha;
  // Maps 0..255 onto window opacity 0.0..1.0, so 128 gives about 0.5.
  setWindowOpacity(alpha / 255.0);
}

void TAbout::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A restore from minimised skips the refresh, so the texts stay and no new fade starts.
  if (ByWindowSystem(event)) return;
  FormShow();
}

void TAbout::FormShow() {
  ui->lblWindowsVersion->setText(WindowsVersionLine(SystemVersionOf(ReadOsVersion())));
  ui->lblMemory->setText(MemoryLine(ReadMemory().totalPhysical));
  ui->forum->setVisible(!ForumURL.empty());
  ShowVersionBlock();
  // The new texts change the label widths, so the labels are fitted again after they are filled.
  FitLabels();
  SetAlpha(0);
  Tag = kFadeStep;
  Timer1->start();
}

void TAbout::ShowVersionBlock() {
  try {
    auto block = ReadVersionBlock(VersionFile);
    ui->Label4->setText(QString::fromStdString(VersionValue(block, "ProductName")));
    ui->Label3->setText(QString::fromStdString(VersionValue(block, "LegalCopyright")));
    ui->Label1->setText(QString::fromStdString("Build: " + VersionValue(block, "FileVersion")));
    ui->Label3->show();
    ui->Label1->show();
  } catch (const std::exception&) {
    ui->Label3->hide();
    ui->Label1->hide();
  }
}

void TAbout::Timer1Timer() {
  // The end checks come before the step. A fade-out stops once alpha is 4 or less and closes the
  // box with done(Accepted).
  if (alpha_ <= 4 && Tag < 0) {
    Timer1->stop();
    done(QDialog::Accepted);
    return;
  }
  // A fade-in stops at 247 or more and jumps to full opacity: from 248 it goes straight to 255.
  if (alpha_ >= 247 && Tag > 0) {
    Timer1->stop();
    SetAlpha(255);
    return;
  }
  // The double modulo keeps the value in 0..255 even when the sum is negative, because C++ % keeps
  // the sign of the dividend.
  SetAlpha(((alpha_ + Tag) % 256 + 256) % 256);
}

void TAbout::BitBtn1Click() {
  setResult(0);
  // A negative step fades out from the current alpha, even in the middle of a fade-in; Timer1Timer
  // ends the dialog when the fade reaches the bottom.
  Tag = -kFadeStep;
  Timer1->start();
}

void TAbout::Label5Click() { program.messages.OpenLink(std::string("mailto:") + kContactMail); }

// Label10 and Label18 share this handler; the clicked label's own text is the link that opens.
void TAbout::Label10Click(QLabel* clicked) { program.messages.OpenLink(clicked->text().toStdString()); }

// The forum address is cut to 259 characters before it is opened.
void TAbout::forumClick() { program.messages.OpenLink(ForumURL.substr(0, kMaxLinkLength)); }

bool TAbout::eventFilter(QObject* watched, QEvent* event) {
  // Returning true marks the paint as handled, so the widget's own painting does not draw over the
  // gradient.
  if (watched == ui->JvGradient1 && event->type() == QEvent::Paint) {
    PaintGradient(ui->JvGradient1);
    return true;
  }
  // Links act on mouse release. Label8 opens the same mail link as Label5, and the event still
  // goes on to QDialog::eventFilter afterwards.
  if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == ui->Label5 || watched == ui->Label8) Label5Click();
    if (watched == ui->Label10 || watched == ui->Label18) Label10Click(static_cast<QLabel*>(watched));
    if (watched == ui->forum) forumClick();
  }
  return QDialog::eventFilter(watched, event);
}

void TAbout::PaintGradient(QWidget* on) {
  QPainter p(on);
  QRectF area = on->rect();
  // An ellipse filling the box: blue in the middle to black at its edge.
  const double w = area.width();
  // A circle of diameter w is scaled vertically by height / w into an ellipse that fills the box:
  // a 200 x 100 box uses radius 100, squeezed by 0.5.
  QRadialGradient gradient(QPointF(w / 2, w / 2), w / 2);
  gradient.setColorAt(0, QColor(0, 0, 255));
  gradient.setColorAt(1, QColor(0, 0, 0));
  p.fillRect(area, Qt::black);
  p.scale(1.0, area.height() / w);
  p.fillRect(QRectF(0, 0, w, w), QBrush(gradient));
}
