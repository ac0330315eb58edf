#include "logic/qt/dialog_logic.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/qt/main_dialog.h"
#include "logic/qt/logic_console.h"
#include "logic/qt/view_logic_wave.h"
#include "tests/support/accessibility.h"
#include "tests/support/app_fixture.h"
#include "usb/emulated/logic_engine.h"

namespace vq::test {
namespace {

class ScriptedKlgChooser : public KlgFileChooser {
 public:
  bool ChooseSaveFile(std::string& path) override {
    path = savePath;
    return !path.empty();
  }
  bool ChooseOpenFile(std::string& path) override {
    path = openPath;
    return !path.empty();
  }
  std::string savePath;
  std::string openPath;
};

class DialogLogicTest : public AppQtTest {
 protected:
  void SetUp() override {
    AppQtTest::SetUp();
    SetKlgFileChooser(&klg_);
  }
  void TearDown() override {
    SetKlgFileChooser(nullptr);
    AppQtTest::TearDown();
  }

  template <typename W>
  static W* Control(QWidget* dialog, const char* name) {
    W* w = dialog->findChild<W*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  static std::vector<std::string> Labels(CDialogLogic& dialog) {
    std::vector<std::string> out;
    for (const WaveLabel& l : dialog.Analyser().Picture().labels) out.push_back(l.text);
    return out;
  }

  // The labels of every screen, scrolled through with the dialog's scroll bar.
  static std::vector<std::string> AllScreens(CDialogLogic& dialog) {
    auto* bar = dialog.findChild<QScrollBar*>(QStringLiteral("1273"));
    std::vector<std::string> out;
    for (int position = 0; position <= bar->maximum(); ++position) {
      bar->setValue(position);
      const std::vector<std::string> screen = Labels(dialog);
      out.insert(out.end(), screen.begin(), screen.end());
    }
    bar->setValue(0);
    return out;
  }

  static bool HasRun(const std::vector<std::string>& all, const std::vector<std::string>& run) {
    return std::search(all.begin(), all.end(), run.begin(), run.end()) != all.end();
  }

  ScriptedKlgChooser klg_;
};

TEST_F(DialogLogicTest, KLogicCapturesTheBoardsTrafficAndKeepsItInAFile) {
  ConnectBoard();
  // The board's logic mode with its clock running 20 times faster, one cycle of traffic.
  emu::LogicEngine::Options options;
  options.speed = 20;
  options.repeat = false;
  auto engine = std::make_shared<emu::LogicEngine>(options);
  emu::Board().SetPeer(engine);

  CDialogMainA mainDialog;
  RegisterLogicConsole(mainDialog);
  ASSERT_TRUE(mainDialog.Button(1017)->isEnabled());
  const std::string path = "/tmp/logic_gui_test_" + std::to_string(::getpid());
  klg_.savePath = path;
  klg_.openPath = path + ".klg";

  bool checked = false;
  CDialogLogic* dialog = nullptr;
  auto drive = [&] {
    dialog = mainDialog.findChild<CDialogLogic*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle().toStdString(), "K1 Logic Analysis-- Device( 0 ) Connected");
    auto* run = Control<QPushButton>(dialog, "1266");
    auto* stop = Control<QPushButton>(dialog, "1003");
    auto* count = Control<QLabel>(dialog, "1270");
    EXPECT_TRUE(run->isEnabled());
    EXPECT_FALSE(stop->isEnabled());

    run->click();
    EXPECT_TRUE(dialog->TimerActive());
    EXPECT_FALSE(run->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    // The count shown rises while the stamps arrive.
    int shown = 0;
    ASSERT_TRUE(PumpUntil([&] {
      shown = std::max(shown, count->text().toInt());
      return shown > 0;
    }));
    ASSERT_TRUE(PumpUntil([&] { return engine->Drained(); }, 5000));
    const size_t total = engine->StampsSent();
    ASSERT_TRUE(PumpUntil([&] { return dialog->Analyser().Count() == static_cast<int>(total); }));
    stop->click();
    EXPECT_TRUE(run->isEnabled());
    ASSERT_TRUE(PumpUntil([&] { return !dialog->TimerActive(); }));
    EXPECT_EQ(count->text().toInt(), static_cast<int>(total));
    EXPECT_TRUE(PacketsOf(0xB1) == (std::vector<std::vector<uint8_t>>{{0xB1, 0x87, 0x02, 0x00}}));
    EXPECT_EQ(PacketsOf(0xB2).size(), 1u);

    // At 50 us per 5 pixels and 10400 baud: the 5-baud address 0x33 as long lows and highs
    // (its 200 ms start bit labelled as a gap), then the sync and key bytes, the inverted key
    // byte and address, and the first request with its answer.
    const std::vector<std::string> first = Labels(*dialog);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), "200.0ms");
    EXPECT_TRUE(HasRun(first, {"200.0ms", "400.0ms", "400.0ms", "400.0ms", "400.0ms"}));
    const std::vector<std::string> labels = AllScreens(*dialog);
    const std::vector<std::string> bytes = [&] {
      std::vector<std::string> only;
      for (const std::string& l : labels) {
        if (l.size() == 2) only.push_back(l);
      }
      return only;
    }();
    EXPECT_TRUE(HasRun(bytes, {"55", "08", "08", "F7", "CC", "C1", "33", "F1", "81"}))
        << ::testing::PrintToString(labels);
    // The tester's bytes 5 ms apart, the answer's 1 ms apart.
    EXPECT_TRUE(HasRun(labels, {"C1", "5.2ms", "33", "5.0ms", "F1"}));
    EXPECT_TRUE(HasRun(labels, {"83", "1.1ms", "F1", "1.4ms", "33"}));

    // Save, change the choices, load back: the same capture and picture.
    Control<QPushButton>(dialog, "1004")->click();
    const std::vector<uint32_t> saved(dialog->Analyser().Capture().Stamps(),
                                      dialog->Analyser().Capture().Stamps() + total);
    Control<QComboBox>(dialog, "1026")->setCurrentIndex(6);
    Control<QRadioButton>(dialog, "1110")->click();
    EXPECT_EQ(dialog->Analyser().Timing().baud, 19200);
    EXPECT_EQ(dialog->Analyser().DataFormat(), 3);
    Control<QPushButton>(dialog, "1005")->click();
    EXPECT_TRUE(boxes_->Calls().empty());
    EXPECT_EQ(Control<QComboBox>(dialog, "1026")->currentText().toStdString(), "10400");
    EXPECT_TRUE(Control<QRadioButton>(dialog, "1008")->isChecked());
    ASSERT_EQ(dialog->Analyser().Count(), static_cast<int>(total));
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), dialog->Analyser().Capture().Stamps()));
    EXPECT_EQ(AllScreens(*dialog), labels);

    // The view paints what the picture holds.
    QImage image(dialog->View()->size(), QImage::Format_RGB32);
    QPainter painter(&image);
    dialog->View()->Draw(painter);
    painter.end();
    EXPECT_EQ(image.pixelColor(30, 22), QColor(255, 255, 0));  // the lead-in

    checked = true;
  };
  QTimer::singleShot(0, [&] {
    drive();
    // Whatever failed above, the modal dialog ends here.
    if (dialog) {
      dialog->OnBnClickedStop();
      Control<QPushButton>(dialog, "2")->click();
    }
  });
  mainDialog.OnConsoleButton(1017);  // modal: returns when Exit closed it
  EXPECT_TRUE(checked);
  std::remove((path + ".klg").c_str());
}

TEST_F(DialogLogicTest, AReopenedWindowKeepsTheCaptureWithTheDefaultChoices) {
  CDialogMainA mainDialog;
  RegisterLogicConsole(mainDialog);
  const uint32_t stamps[] = {0, 60, 120, 180, 240, 300};
  int round = 0;
  std::function<void()> drive = [&] {
    auto* dialog = mainDialog.findChild<CDialogLogic*>();
    ASSERT_NE(dialog, nullptr);
    if (round == 0) {
      dialog->Analyser().Capture().Assign(stamps, 6);
      Control<QComboBox>(dialog, "1026")->setCurrentIndex(0);
      Control<QComboBox>(dialog, "1027")->setCurrentIndex(7);
      Control<QRadioButton>(dialog, "1110")->click();
      EXPECT_EQ(dialog->Analyser().DataFormat(), 3);
    } else {
      EXPECT_EQ(dialog->Analyser().Count(), 6);
      EXPECT_EQ(Control<QLabel>(dialog, "1270")->text().toStdString(), "6");
      EXPECT_EQ(Control<QComboBox>(dialog, "1026")->currentText().toStdString(), "10400");
      EXPECT_EQ(Control<QComboBox>(dialog, "1027")->currentText().toStdString(), "50us");
      EXPECT_TRUE(Control<QRadioButton>(dialog, "1008")->isChecked());
      EXPECT_EQ(dialog->Analyser().Timing().baud, 10400);
      EXPECT_EQ(dialog->Analyser().DataFormat(), 0);
    }
  };
  for (round = 0; round < 2; ++round) {
    QTimer::singleShot(0, [&] {
      drive();
      if (auto* dialog = mainDialog.findChild<CDialogLogic*>()) {
        Control<QPushButton>(dialog, "2")->click();
      }
    });
    mainDialog.OnConsoleButton(1017);
  }
  EXPECT_TRUE(boxes_->Calls().empty());
}

// Assistive technology reads the edge count, labelled by its caption, and hears it rise while the
// board's traffic is captured.
TEST_F(DialogLogicTest, TheEdgeCountIsReadAndRisesWhileCapturing) {
  ConnectBoard();
  emu::LogicEngine::Options options;
  options.speed = 20;
  options.repeat = true;  // traffic all along
  emu::Board().SetPeer(std::make_shared<emu::LogicEngine>(options));
  CDialogMainA mainDialog;
  CDialogLogic dialog(&mainDialog);
  dialog.show();
  auto* count = Control<QLabel>(&dialog, "1270");
  EXPECT_EQ(LabelledBy(count), std::vector<std::string>{"Trigger Times："});
  EXPECT_EQ(AnnouncedName(count), "0");
  Control<QPushButton>(&dialog, "1266")->click();
  ASSERT_TRUE(dialog.Analyser().Capturing());
  // The count blinks (shown, then blank, every 250 ms): it is heard rising all the same.
  auto heard = [count] { return QString::fromStdString(AnnouncedName(count)).toInt(); };
  int first = 0;
  ASSERT_TRUE(PumpUntil([&] { return (first = heard()) > 0; }));
  ASSERT_TRUE(PumpUntil([&] { return heard() > first; }));
  Control<QPushButton>(&dialog, "1003")->click();
  ASSERT_TRUE(PumpUntil([&] { return !dialog.TimerActive(); }));
  EXPECT_EQ(AnnouncedName(count), std::to_string(dialog.Analyser().Count()));
}

// While capturing, the count keeps blinking on screen, and a screen reader hears the count on both
// halves of the blink (never the caption alone), labelled by its caption all along.
TEST_F(DialogLogicTest, TheBlinkingEdgeCountIsHeardOnBothHalves) {
  ConnectBoard();
  std::vector<uint32_t> stamps(200);
  for (size_t i = 0; i < stamps.size(); ++i) stamps[i] = static_cast<uint32_t>(i * 60);
  emu::LogicEngine::Options options;
  options.speed = 0;  // every poll gets the next stamps at once
  emu::Board().SetPeer(std::make_shared<emu::LogicEngine>(stamps, options));
  CDialogMainA mainDialog;
  CDialogLogic dialog(&mainDialog);
  dialog.show();
  auto* count = Control<QLabel>(&dialog, "1270");
  Control<QPushButton>(&dialog, "1266")->click();
  ASSERT_TRUE(PumpUntil([&] { return dialog.Analyser().Count() == 200; }));
  // From a tick that showed the whole capture on: shown, blank, shown, blank.
  for (const char* shown : {"200", "", "200", ""}) {
    SCOPED_TRACE(std::string("shown \"") + shown + "\"");
    ASSERT_TRUE(PumpUntil([&] { return count->text() == QString::fromUtf8(shown); }));
    ASSERT_TRUE(dialog.Analyser().Capturing());
    EXPECT_EQ(AnnouncedName(count), "200");
    EXPECT_EQ(LabelledBy(count), std::vector<std::string>{"Trigger Times："});
  }
  Control<QPushButton>(&dialog, "1003")->click();
  ASSERT_TRUE(PumpUntil([&] { return !dialog.TimerActive(); }));
  EXPECT_EQ(count->text(), "200");
  EXPECT_EQ(AnnouncedName(count), "200");
}

// The data format chosen through assistive technology (the radios' toggle action, no click) reaches
// the analyser; the default format the window shows on opening comes back from no radio.
TEST_F(DialogLogicTest, DataFormatChosenThroughAssistiveTechnology) {
  CDialogMainA mainDialog;
  CDialogLogic dialog(&mainDialog);
  dialog.show();
  ASSERT_TRUE(ToggleByAccessibility(Control<QRadioButton>(&dialog, "1110")));
  EXPECT_EQ(dialog.Analyser().DataFormat(), 3);
  ASSERT_TRUE(ToggleByAccessibility(Control<QRadioButton>(&dialog, "1009")));
  EXPECT_EQ(dialog.Analyser().DataFormat(), 1);
  EXPECT_FALSE(Control<QRadioButton>(&dialog, "1110")->isChecked());

  std::vector<std::unique_ptr<QSignalSpy>> spies;
  for (const char* id : {"1008", "1009", "1010", "1110"}) {
    spies.push_back(std::make_unique<QSignalSpy>(Control<QRadioButton>(&dialog, id), &QAbstractButton::toggled));
  }
  dialog.OnInitDialog();  // each opening: the default choices
  EXPECT_TRUE(Control<QRadioButton>(&dialog, "1008")->isChecked());
  EXPECT_FALSE(Control<QRadioButton>(&dialog, "1009")->isChecked());
  EXPECT_EQ(dialog.Analyser().DataFormat(), 0);
  for (const auto& spy : spies) EXPECT_EQ(spy->count(), 0);
}

TEST_F(DialogLogicTest, ExitIsRefusedWhileCapturing) {
  ConnectBoard();
  emu::LogicEngine::Options options;
  options.speed = 0;
  emu::Board().SetPeer(std::make_shared<emu::LogicEngine>(options));
  CDialogMainA mainDialog;
  CDialogLogic dialog(&mainDialog);
  dialog.show();
  Control<QPushButton>(&dialog, "1266")->click();
  ASSERT_TRUE(dialog.Analyser().Capturing());
  Control<QPushButton>(&dialog, "2")->click();
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_EQ(boxes_->Calls().size(), 1u);
  EXPECT_EQ(boxes_->Calls()[0].text, "VQ2640 is Running，Please Stop VQ2640");
  EXPECT_EQ(boxes_->Calls()[0].caption, "Please Stop Device,then Exit ");
  Control<QPushButton>(&dialog, "1003")->click();
  Control<QPushButton>(&dialog, "2")->click();
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace vq::test
