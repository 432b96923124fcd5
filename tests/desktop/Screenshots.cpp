// `make screenshots`: the windows on the demo tree, grabbed offscreen and
// written as PNG files into $TARNEL_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>

#include "desktop/AboutBox.h"
#include "desktop/MainWindow.h"
#include "desktop/ObjectPicker.h"
#include "tests/desktop/DesktopFixture.h"

namespace {

QString OutputDir() {
  const char* dir = std::getenv("TARNEL_SCREENSHOT_DIR");
  return dir ? QString(dir) : QDir::currentPath();
}

void Save(QWidget* w, const QString& name) {
  QString path = OutputDir() + "/" + name + ".png";
  ASSERT_TRUE(w->grab().save(path)) << path.toStdString();
}

}  // namespace

class Screenshots : public DesktopTest {};

TEST_F(Screenshots, MainWindow) {
  UseDemoTree();
  StartProgram();
  program->Form1->show();
  QTest::qWait(50);
  Save(program->Form1.get(), "main-window");
}
