// The about box TAbout: product, build and legal notice from the program's
// own version block, contact links, the system and its memory; it fades in
// when shown and fades out before it closes.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/os/OsVersion.h"

class QLabel;
class QTimer;
class TarnelProgram;
namespace Ui {
class TAbout;
}

/// The system as the about box names it: the name and version ("Linux 6.1"),
/// the build (the release's third number) and the service level (the
/// distribution's update number after the release's "-", 0 when none).
struct SystemVersion {
  std::string name;
  unsigned build = 0;
  unsigned servicePack = 0;
};
SystemVersion SystemVersionOf(const OsVersionInfo& os);
/// "%s (Build %u)", or with a service level "%s (Build %u: SP%u)".
QString WindowsVersionLine(const SystemVersion& v);
/// "%u KB": total bytes divided by 1024, the remainder dropped.
QString MemoryLine(uint64_t totalBytes);

class TAbout : public QDialog {
  Q_OBJECT

 public:
  /// The step of the fade, per tick of the 5 ms timer.
  static constexpr int kFadeStep = 4;

  TAbout(TarnelProgram& program, QWidget* owner);
  ~TAbout() override;

  /// The forum address; the forum link is hidden while it is empty.
  std::string ForumURL;
  /// The program file whose version block is shown; "" for the running program's own.
  std::string VersionFile;
  /// Where the system's version and memory come from (the running system unless a test sets others).
  std::function<OsVersionInfo()> ReadOsVersion;
  std::function<MemoryStatus()> ReadMemory;

  /// The window's alpha value, 0 transparent to 255 opaque.
  int AlphaBlendValue() const { return alpha_; }
  /// The fade's signed step: +4 fading in, -4 fading out.
  int Tag = 0;
  bool FadeRunning() const;

 public slots:
  void Timer1Timer();
  void BitBtn1Click();
  void Label5Click();
  void Label10Click(QLabel* clicked);
  void forumClick();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  /// Esc does not close the box; only Close does, after the fade-out.
  void reject() override {}

 private:
  void FormShow();
  void ShowVersionBlock();
  void SetAlpha(int alpha);
  void SetFonts();
  void FitLabels();
  void PaintGradient(QWidget* on);

  TarnelProgram& program;
  std::unique_ptr<Ui::TAbout> ui;
  QTimer* Timer1;
  int alpha_ = 0;
};
