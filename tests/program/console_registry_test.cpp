// The console registry against the main dialog's buttons: a console is registered behind every
// button, and the window a button opens is the console its entry names.
#include "program/console_registry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include "app/console_table.h"
#include "app/qt/console_dialog.h"
#include "app/qt/main_dialog.h"
#include "tests/support/app_fixture.h"

namespace vq::test {
namespace {

class ConsoleRegistryTest : public AppQtTest {
 protected:
  void SetUp() override {
    AppQtTest::SetUp();
    main_ = new CDialogMainA;
    RegisterConsoles(*main_);
  }
  void TearDown() override {
    delete main_;
    AppQtTest::TearDown();
  }

  CDialogMainA* main_ = nullptr;
};

TEST_F(ConsoleRegistryTest, EveryConsoleButtonOpensTheConsoleItsEntryNames) {
  // A button is enabled once a console is registered behind it (and before any console opens,
  // which disables them all).
  for (const ConsoleEntry& entry : kConsoleTable) {
    QPushButton* button = main_->Button(entry.buttonId);
    ASSERT_NE(button, nullptr) << entry.buttonId;
    EXPECT_TRUE(button->isEnabled()) << "no console registered behind button " << entry.buttonId;
  }
  for (const ConsoleEntry& entry : kConsoleTable) {
    const int id = entry.buttonId;
    SCOPED_TRACE(entry.buttonText);
    if (entry.modal) {
      // Modal: closed as soon as it shows.
      QTimer::singleShot(0, [] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->reject();
      });
    }
    main_->OnConsoleButton(id);
    const ConsoleDialog* console = main_->Console(id);
    ASSERT_NE(console, nullptr);
    EXPECT_STREQ(console->Captions().noDevice, entry.captions.noDevice);
  }
}

}  // namespace
}  // namespace vq::test
