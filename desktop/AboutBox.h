// The about box TAbout: product, build and legal notice from the program's
// own version block, contact links, the system and its memory; it fades in
// when shown and fades out before it closes.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

class QTimer;
class TarnelProgram;
namespace Ui {
class TAbout;
}

class TAbout : public QDialog {
  Q_OBJECT

 public:
  TAbout(TarnelProgram& program, QWidget* owner);
  ~TAbout() override;

  /// The forum address; the forum link is hidden while it is empty.
  std::string ForumURL;

 private:
  TarnelProgram& program;
  std::unique_ptr<Ui::TAbout> ui;
};
