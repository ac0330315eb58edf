// Every check box and radio button of every console behind the main dialog's buttons (all the
// console registry has), changed through assistive technology's toggle action, changes the console
// exactly as a click does. Two copies of each console stand side by side: in one every such
// control is clicked, in the other toggled the way a screen reader does it (a change of state
// without a click). After each control both must show the same controls, hold the same settings
// (what their logic would show) and download the same registers and start packet.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include <sstream>
#include <string>
#include <vector>

#include "app/console_logic.h"
#include "app/console_table.h"
#include "app/qt/console_dialog.h"
#include "app/qt/control_binder.h"
#include "app/qt/main_dialog.h"
#include "program/console_registry.h"
#include "tests/support/accessibility.h"
#include "tests/support/app_fixture.h"

namespace vq::test {
namespace {

// What the window shows: every numbered control's enabling, check state, text and selection.
std::string WindowState(QWidget* window) {
  std::ostringstream out;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    const int id = ControlBinder::ControlId(w);
    if (id < 0) continue;
    out << id << (w->isEnabled() ? "" : " off");
    if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable()) {
      out << (button->isChecked() ? " [x]" : " [ ]");
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) out << " #" << combo->currentIndex();
    out << " '" << ControlBinder::ControlText(w) << "'\n";
  }
  return out.str();
}

// What the console holds: everything its logic would show, the registers it downloads and its
// start packet.
std::string LogicState(ConsoleDialog& console) {
  auto* logic = dynamic_cast<ConsoleLogic*>(&console.Binder()->Sink());
  if (logic == nullptr) return "no logic";
  std::ostringstream out;
  const UiUpdate shown = logic->UpdateControls();
  for (const auto& [id, text] : shown.texts) out << id << " '" << text << "'\n";
  for (const auto& [id, on] : shown.checks) out << id << (on ? " [x]" : " [ ]") << "\n";
  for (const auto& [id, index] : shown.selections) out << id << " #" << index << "\n";
  for (const auto& [id, on] : shown.enables) out << id << (on ? " on" : " off") << "\n";
  emu::Board().ClearLog();
  out << "download " << (logic->DownloadRegisters() ? "done" : "failed") << ":";
  for (const auto& packet : emu::Board().WrittenPackets()) {
    out << "\n ";
    for (uint8_t b : packet) out << ' ' << static_cast<int>(b);
  }
  const StartCommandBytes start = logic->StartCommand();
  out << "\nstart " << static_cast<int>(start.mode) << ' ' << static_cast<int>(start.family) << ' '
      << static_cast<int>(start.extra) << '\n';
  return out.str();
}

class TogglesTest : public AppQtTest {
 protected:
  void SetUp() override {
    AppQtTest::SetUp();
    ConnectBoard();
    clicked_ = new CDialogMainA;
    toggled_ = new CDialogMainA;
    RegisterConsoles(*clicked_);
    RegisterConsoles(*toggled_);
  }
  void TearDown() override {
    delete clicked_;
    delete toggled_;
    AppQtTest::TearDown();
  }

  CDialogMainA* clicked_ = nullptr;
  CDialogMainA* toggled_ = nullptr;
};

TEST_F(TogglesTest, ToggledByAssistiveTechnologyEveryBoxAndRadioChangesTheConsoleAsAClickDoes) {
  int consoles = 0;
  int changed = 0;
  for (const ConsoleEntry& entry : kConsoleTable) {
    if (entry.modal) continue;  // modal, without a console logic: its own test
    const int consoleId = entry.buttonId;
    QPushButton* opener = clicked_->Button(consoleId);
    if (!opener || !opener->isEnabled()) continue;
    SCOPED_TRACE("console " + opener->text().toStdString());
    clicked_->OnConsoleButton(consoleId);
    toggled_->OnConsoleButton(consoleId);
    ConsoleDialog* byClick = clicked_->Console(consoleId);
    ConsoleDialog* byToggle = toggled_->Console(consoleId);
    ASSERT_TRUE(byClick && byToggle && byClick->Binder() && byToggle->Binder());
    ASSERT_EQ(WindowState(byToggle), WindowState(byClick));
    ++consoles;

    for (QAbstractButton* button : byClick->findChildren<QAbstractButton*>()) {
      if (qobject_cast<QPushButton*>(button) || !button->isCheckable() || ControlBinder::ControlId(button) < 0 ||
          !button->isEnabled() || !button->isVisibleTo(byClick)) {
        continue;
      }
      const std::string what = button->objectName().toStdString() + " \"" + button->text().toStdString() + "\"";
      SCOPED_TRACE(what);
      auto* twin = byToggle->findChild<QAbstractButton*>(button->objectName());
      ASSERT_NE(twin, nullptr);
      const bool wasChecked = twin->isChecked();
      ASSERT_TRUE(ToggleByAccessibility(twin));
      // The radio already chosen stays chosen (no toggle unchooses it); a click on it still runs
      // its handler, so that twin is clicked as well.
      if (qobject_cast<QRadioButton*>(twin) && wasChecked && twin->isChecked()) twin->click();
      button->click();
      if (twin->isChecked() != wasChecked) ++changed;
      EXPECT_EQ(WindowState(byToggle), WindowState(byClick));
      EXPECT_EQ(LogicState(*byToggle), LogicState(*byClick));
    }
    byClick->OnBnClickedExit();
    byToggle->OnBnClickedExit();
  }
  EXPECT_GT(consoles, 0) << "the registry opened no console";
  EXPECT_GT(changed, 0) << "no check box or radio button was changed";
}

}  // namespace
}  // namespace vq::test
