// The binder's guard (an update naming a control the window does not have is found), the names
// it gives the fields for assistive technology, and check boxes and radio buttons: changed by a
// click or by assistive technology's toggle they reach the logic once, and what the logic checks
// never comes back.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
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

// Each field is named by its own label (left of it in a row, above it over a column, or before it
// in a box), which becomes its buddy; a field in a group is never just the group's title when it
// has a label; a name set by hand stays as it is; shared names are told apart by their group, then
// by number.
TEST(ControlBinder, NamesEveryFieldByItsOwnLabel) {
  EnsureQApplication();
  QWidget root;
  auto* column = new QVBoxLayout(&root);

  auto* slow = new QGroupBox(QStringLiteral("Slow Initialization Set-- U5BAUDCON"), &root);
  auto* grid = new QGridLayout(slow);
  auto* w1Label = new QLabel(QStringLiteral("W1MAX:"), slow);
  grid->addWidget(w1Label, 0, 0);
  auto* w1 = Numbered(new QLineEdit(slow), 1163);
  grid->addWidget(w1, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("ms"), slow), 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("Target"), slow), 1, 1);
  auto* target = Numbered(new QLineEdit(slow), 1056);
  grid->addWidget(target, 2, 1);
  grid->addWidget(Numbered(new QCheckBox(QStringLiteral("Loop"), slow), 1021), 3, 0);
  auto* period = Numbered(new QLineEdit(slow), 1025);
  grid->addWidget(period, 3, 1);
  grid->addWidget(new QLabel(QStringLiteral("CS"), slow), 4, 0);
  auto* cs1 = Numbered(new QLineEdit(slow), 1062);
  grid->addWidget(cs1, 4, 1);
  auto* lone = Numbered(new QComboBox(slow), 1030);  // no label anywhere near
  grid->addWidget(lone, 5, 0, 1, 3);
  column->addWidget(slow);

  auto* tester = new QGroupBox(QStringLiteral("Tester Present Frame Set:"), &root);
  auto* testerRow = new QHBoxLayout(tester);
  testerRow->addWidget(new QLabel(QStringLiteral("CS"), tester));
  auto* cs2 = Numbered(new QLineEdit(tester), 1063);
  testerRow->addWidget(cs2);
  auto* id1 = Numbered(new QLineEdit(tester), 1023);  // two fields named alike by hand: kept
  id1->setAccessibleName(QStringLiteral("ID"));
  testerRow->addWidget(id1);
  column->addWidget(tester);

  auto* bitadj = new QHBoxLayout;
  bitadj->addWidget(new QLabel(QStringLiteral("BITADJ"), &root));
  auto* bitadjEdit = Numbered(new QLineEdit(&root), 1057);
  bitadj->addWidget(bitadjEdit);
  column->addLayout(bitadj);
  column->addWidget(new QLabel(QStringLiteral("Data :"), &root));
  auto* data = Numbered(new QPlainTextEdit(&root), 1011);
  column->addWidget(data);
  auto* byHand = Numbered(new QLineEdit(&root), 7);
  byHand->setAccessibleName(QStringLiteral("Period"));
  column->addWidget(byHand);
  auto* id2 = Numbered(new QLineEdit(&root), 1055);
  id2->setAccessibleName(QStringLiteral("ID"));
  column->addWidget(id2);

  NoEvents sink;
  ControlBinder binder(&root, sink);
  for (int pass = 0; pass < 2; ++pass) {  // binding again gives the same names
    binder.BindAll();
    EXPECT_EQ(w1->accessibleName(), QStringLiteral("W1MAX"));
    EXPECT_EQ(w1Label->buddy(), w1);
    EXPECT_EQ(target->accessibleName(), QStringLiteral("Target"));
    EXPECT_EQ(period->accessibleName(), QStringLiteral("Loop"));
    EXPECT_EQ(cs1->accessibleName(), QStringLiteral("CS (Slow Initialization Set-- U5BAUDCON)"));
    EXPECT_EQ(cs2->accessibleName(), QStringLiteral("CS (Tester Present Frame Set)"));
    EXPECT_EQ(lone->accessibleName(), QStringLiteral("Slow Initialization Set-- U5BAUDCON"));
    EXPECT_EQ(bitadjEdit->accessibleName(), QStringLiteral("BITADJ"));
    EXPECT_EQ(data->accessibleName(), QStringLiteral("Data"));
    EXPECT_EQ(byHand->accessibleName(), QStringLiteral("Period"));
    EXPECT_EQ(id1->accessibleName(), QStringLiteral("ID"));
    EXPECT_EQ(id2->accessibleName(), QStringLiteral("ID"));
  }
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
