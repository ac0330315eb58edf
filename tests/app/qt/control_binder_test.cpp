// The binder's guard (an update naming a control the window does not have is found), and the names
// it gives the fields for assistive technology.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include "app/qt/control_binder.h"
#include "app/qt/control_ids.h"
#include "tests/support/qt_app.h"

namespace vq {
namespace {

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

}  // namespace
}  // namespace vq
