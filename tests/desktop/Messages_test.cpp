// The program's own "Confirm" box: its two buttons, and what it answers when
// it is dismissed with Esc or its close box.
#include "desktop/Messages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

/// The answer of the real box when act() is done to it once it is shown.
Answer ConfirmAnswered(const std::function<void(QMessageBox&)>& act) {
  QTimer::singleShot(0, [act] {
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000));
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Confirm");
    EXPECT_EQ(box->text(), "Go on?");
    act(*box);
  });
  return QtMessages().Confirm("Go on?");
}

QAbstractButton* ButtonNamed(QMessageBox& box, const char* text) {
  for (QAbstractButton* b : box.buttons())
    if (b->text() == text) return b;
  ADD_FAILURE() << "no button " << text;
  return nullptr;
}

}  // namespace

TEST(ConfirmBoxTest, TheButtonsAnswerYesAndNo) {
  EXPECT_EQ(ConfirmAnswered([](QMessageBox& box) { ButtonNamed(box, "&Yes")->click(); }), Answer::Yes);
  EXPECT_EQ(ConfirmAnswered([](QMessageBox& box) { ButtonNamed(box, "&No")->click(); }), Answer::No);
}

TEST(ConfirmBoxTest, EscAndTheCloseBoxAnswerAsADismissal) {
  EXPECT_EQ(kDismissedAnswer, Answer::No);
  EXPECT_EQ(ConfirmAnswered([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }),
            kDismissedAnswer);
  EXPECT_EQ(ConfirmAnswered([](QMessageBox& box) { box.close(); }), kDismissedAnswer);
}
