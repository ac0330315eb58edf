// The binder's guard (an update naming a control the window does not have is found), and check
// boxes and radio buttons: changed by a click or by assistive technology's toggle they reach the
// logic once, and what the logic checks never comes back.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/qt/control_binder.h"
#include "app/qt/control_ids.h"
#include "tests/support/accessibility.h"
#include "tests/support/qt_app.h"

namespace vq {
namespace {

using test::ToggleByAccessibility;

class NoEvents : public ControlEventSink {
 public:
  UiUpdate OnTextChanged(int, const std::string&) override { return UiUpdate(); }
  UiUpdate OnFocusLost(int, const std::string&) override { return UiUpdate(); }
  UiUpdate OnClicked(int, bool) override { return UiUpdate(); }
  UiUpdate OnSelectionChanged(int, int) override { return UiUpdate(); }
};

TEST(ControlBinder, UnresolvedIdsNamesEveryStrayNumberOnce) {
  EnsureQApplication();
  QWidget root;
  Numbered(new QLineEdit(&root), 5);
  Numbered(new QLabel(&root), 6);
  NoEvents sink;
  ControlBinder binder(&root, sink);

  UiUpdate fine;
  fine.SetText(5, "12").SetText(6, "x").Enable(5, false);
  EXPECT_TRUE(binder.UnresolvedIds(fine).empty());

  UiUpdate stray;
  stray.SetText(5, "1").Enable(7, true).Check(8, true).Select(7, 1).SetText(9, "?");
  EXPECT_EQ(binder.UnresolvedIds(stray), (std::vector<int>{9, 7, 8}));
}

// Keeps every check event; a radio's event is answered as the K-line panel answers it: its set
// of radios is shown again with the clicked one checked, whatever state the event carried.
class CheckRecorder : public NoEvents {
 public:
  UiUpdate OnClicked(int id, bool checked) override {
    events.emplace_back(id, checked);
    UiUpdate update;
    for (const std::vector<int>& set : radioSets) {
      if (std::find(set.begin(), set.end(), id) == set.end()) continue;
      for (int radio : set) update.Check(radio, radio == id);
    }
    return update;
  }
  std::vector<std::vector<int>> radioSets;
  std::vector<std::pair<int, bool>> events;
};

// A window with a check box (10), three radios beside each other (20 to 22), two radios of a button
// group (30, 31) and a radio alone in its group (40).
class CheckControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQApplication();
    root_ = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(root_.get());
    column->addWidget(Numbered(new QCheckBox(QStringLiteral("EN=1"), root_.get()), 10));
    auto* bus = new QGroupBox(QStringLiteral("Bus"), root_.get());
    auto* busColumn = new QVBoxLayout(bus);
    for (int id : {20, 21, 22}) busColumn->addWidget(Numbered(new QRadioButton(QString::number(id), bus), id));
    column->addWidget(bus);
    auto* format = new QButtonGroup(root_.get());
    for (int id : {30, 31}) {
      auto* radio = Numbered(new QRadioButton(QString::number(id), root_.get()), id);
      format->addButton(radio);
      column->addWidget(radio);
    }
    auto* lone = new QGroupBox(QStringLiteral("FMOD"), root_.get());
    (new QVBoxLayout(lone))->addWidget(Numbered(new QRadioButton(QStringLiteral("010--LIN"), lone), 40));
    column->addWidget(lone);
    for (int id : {20, 30, 40}) Button(id)->setChecked(true);
    sink_.radioSets = {{20, 21, 22}, {30, 31}};
    binder_ = new ControlBinder(root_.get(), sink_);
    binder_->BindAll();
    root_->show();
  }

  QAbstractButton* Button(int id) { return root_->findChild<QAbstractButton*>(QString::number(id)); }
  std::vector<int> Checked() {
    std::vector<int> ids;
    for (int id : {10, 20, 21, 22, 30, 31, 40}) {
      if (Button(id)->isChecked()) ids.push_back(id);
    }
    return ids;
  }

  CheckRecorder sink_;
  std::unique_ptr<QWidget> root_;  // goes first, with the binder
  ControlBinder* binder_ = nullptr;
};

using Events = std::vector<std::pair<int, bool>>;

// The accessibility interface's toggle (the one action of a check box or radio button) changes a
// control's state without a click; it reaches the logic as a click (by mouse, space bar or code)
// does, once, and a radio chosen reports only itself (not the radio it replaced, which the logic
// would otherwise take for a choice). A click on the radio already chosen changes nothing on
// screen but still reaches the logic, as every click does.
TEST_F(CheckControlsTest, ClicksAndTogglesReachTheLogicOnceEach) {
  auto click = [this](int id) { return [this, id] { Button(id)->click(); }; };
  auto mouse = [this](int id) { return [this, id] { QTest::mouseClick(Button(id), Qt::LeftButton); }; };
  auto space = [this](int id) { return [this, id] { QTest::keyClick(Button(id), Qt::Key_Space); }; };
  auto toggle = [this](int id) { return [this, id] { ASSERT_TRUE(ToggleByAccessibility(Button(id))); }; };
  auto pressWhileTheLogicChecks = [this](int id, int other) {
    return [this, id, other] {
      QTest::mousePress(Button(id), Qt::LeftButton);
      binder_->Apply(UiUpdate().Check(other, true));
      QTest::mouseRelease(Button(id), Qt::LeftButton);
    };
  };
  const struct {
    const char* what;
    std::function<void()> act;
    Events events;
    std::vector<int> checked;
  } steps[] = {
      {"click the box", click(10), {{10, true}}, {10, 20, 30, 40}},
      {"toggle the box", toggle(10), {{10, false}}, {20, 30, 40}},
      {"toggle the box again", toggle(10), {{10, true}}, {10, 20, 30, 40}},
      {"the box by the mouse", mouse(10), {{10, false}}, {20, 30, 40}},
      {"the box by the space bar", space(10), {{10, true}}, {10, 20, 30, 40}},
      {"toggle a radio", toggle(21), {{21, true}}, {10, 21, 30, 40}},
      {"click a radio", click(22), {{22, true}}, {10, 22, 30, 40}},
      {"toggle the chosen radio", toggle(22), {}, {10, 22, 30, 40}},
      // A click on the radio already chosen toggles nothing, yet it is the user's click.
      {"click the chosen radio", click(22), {{22, true}}, {10, 22, 30, 40}},
      {"the chosen radio by the mouse", mouse(22), {{22, true}}, {10, 22, 30, 40}},
      {"the chosen radio by the space bar", space(22), {{22, true}}, {10, 22, 30, 40}},
      {"a radio by the mouse", mouse(20), {{20, true}}, {10, 20, 30, 40}},
      {"a radio by the space bar", space(21), {{21, true}}, {10, 21, 30, 40}},
      {"the chosen radio, replaced by the logic while pressed", pressWhileTheLogicChecks(21, 22), {{21, true}},
       {10, 21, 30, 40}},
      {"toggle a grouped radio", toggle(31), {{31, true}}, {10, 21, 31, 40}},
      {"click the chosen grouped radio", click(31), {{31, true}}, {10, 21, 31, 40}},
      {"click a grouped radio", click(30), {{30, true}}, {10, 21, 30, 40}},
      {"toggle a lone radio off", toggle(40), {{40, false}}, {10, 21, 30}},
      {"click a lone radio on", click(40), {{40, true}}, {10, 21, 30, 40}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    sink_.events.clear();
    step.act();
    EXPECT_EQ(sink_.events, step.events);
    EXPECT_EQ(Checked(), step.checked);
  }
}

// Checks the logic applies (a ready-made setting, a default set) are shown without a word back:
// neither the radio checked nor the one it unchecks reports a change, to the logic or to anyone
// else listening.
TEST_F(CheckControlsTest, ChecksTheLogicAppliesDoNotComeBack) {
  std::vector<std::unique_ptr<QSignalSpy>> spies;
  for (int id : {10, 20, 21, 22, 30, 31, 40}) {
    spies.push_back(std::make_unique<QSignalSpy>(Button(id), &QAbstractButton::toggled));
  }
  const struct {
    const char* what;
    UiUpdate update;
    std::vector<int> checked;
  } steps[] = {
      {"a radio replaced", UiUpdate().Check(22, true), {22, 30, 40}},
      {"a grouped radio replaced", UiUpdate().Check(31, true), {22, 31, 40}},
      {"a box and a radio set", UiUpdate().Check(10, true).Check(20, true).Check(21, false).Check(22, false),
       {10, 20, 31, 40}},
      {"radios unchecked", UiUpdate().Check(20, false).Check(31, false).Check(40, false), {10}},
      {"radios checked again", UiUpdate().Check(21, true).Check(30, true).Check(40, true), {10, 21, 30, 40}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    binder_->Apply(step.update);
    EXPECT_EQ(Checked(), step.checked);
    EXPECT_TRUE(sink_.events.empty());
    for (const auto& spy : spies) EXPECT_EQ(spy->count(), 0) << spy->signal().toStdString();
  }
}

}  // namespace
}  // namespace vq
