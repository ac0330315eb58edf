// The form helpers every window is built with: the names its fields are announced by, the
// labels AddLabelled relates to them, and hex edits kept to a width.
#include "app/qt/form.h"

#include <gtest/gtest.h>

#include <QAccessible>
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

#include <initializer_list>

#include "tests/support/qt_app.h"

namespace vq {
namespace {

// Each field is named by its own label (left of it in a row, above it over a column, or before it
// in a box), which becomes its buddy; a field in a group is never just the group's title when it
// has a label; a name set by hand stays as it is; shared names are told apart by their group, then
// by number.
TEST(Form, NamesEveryFieldByItsOwnLabel) {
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

  for (int pass = 0; pass < 2; ++pass) {  // naming again gives the same names
    NameFieldsByLabels(&root);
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


// AddLabelled makes its label the field's buddy either way. Named from the label, the field gets
// the label's text as naming works it out (no colon); named as the label, its text as shown (the
// colon kept); a name set by hand is kept by both.
TEST(Form, AddLabelledRelatesTheLabelAndNamesTheFieldAsAsked) {
  EnsureQApplication();
  QWidget root;
  auto* group = new QGroupBox(QStringLiteral("Frame"), &root);
  auto* grid = new QGridLayout(group);
  QLineEdit* fromLabel = AddLabelled(grid, 0, 0, "Data:", MakeHexEdit(1, 0, group));
  QLineEdit* asLabel = AddLabelled(grid, 1, 0, "DLC: ", MakeReadOnlyEdit(2, group), FieldName::kAsLabel);
  QComboBox* byHand = AddLabelled(grid, 2, 0, "ID:", Named(MakeNumberCombo(3, 8, group), "Frame ID:"),
                                  FieldName::kAsLabel, 2);
  QLineEdit* byHandFromLabel = AddLabelled(grid, 3, 0, "Time:", Named(MakeDecimalEdit(4, 4, group), "Period"));
  NameFieldsByLabels(&root);

  const struct {
    QWidget* field;
    const char* label;
    const char* name;
  } cases[] = {{fromLabel, "Data:", "Data"},
               {asLabel, "DLC: ", "DLC:"},
               {byHand, "ID:", "Frame ID:"},
               {byHandFromLabel, "Time:", "Period"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.field->accessibleName().toStdString(), c.name);
    QLabel* label = nullptr;
    for (QLabel* candidate : group->findChildren<QLabel*>()) {
      if (candidate->text() == QString::fromUtf8(c.label)) label = candidate;
    }
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->buddy(), c.field);
  }
  int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
  grid->getItemPosition(grid->indexOf(byHand), &row, &column, &rowSpan, &columnSpan);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(columnSpan, 2);
}

// Assistive technology reads a window's controls in the order they stand among their siblings:
// once named, a label comes right before the field it names, as it is seen, whether AddLabelled
// placed it (the field is made first), naming found it in the layout or the window related the
// two by hand. A label already before its field stays where it is.
TEST(Form, EachLabelIsReadBeforeTheFieldItNames) {
  EnsureQApplication();
  QWidget root;
  auto* grid = new QGridLayout(&root);
  QLineEdit* placed = AddLabelled(grid, 0, 0, "Data:", MakeHexEdit(1, 0, &root));
  QLineEdit* found = MakeDecimalEdit(2, 4, &root);
  auto* foundLabel = new QLabel(QStringLiteral("Timer:"), &root);
  grid->addWidget(foundLabel, 1, 0);
  grid->addWidget(found, 1, 1);
  QComboBox* byHand = MakeNumberCombo(3, 8, &root);
  auto* between = new QLabel(QStringLiteral("ms"), &root);
  auto* byHandLabel = new QLabel(QStringLiteral("Priority:"), &root);
  byHandLabel->setBuddy(byHand);
  grid->addWidget(byHandLabel, 2, 0);
  grid->addWidget(byHand, 2, 1);
  grid->addWidget(between, 2, 2);
  auto* earlyLabel = new QLabel(QStringLiteral("ID:"), &root);
  auto* spacer = new QLabel(QStringLiteral("0x"), &root);
  QLineEdit* early = MakeHexEdit(4, 8, &root);
  grid->addWidget(earlyLabel, 3, 0);
  grid->addWidget(spacer, 3, 2);
  grid->addWidget(early, 3, 1);

  for (int pass = 0; pass < 2; ++pass) {  // naming again changes nothing
    NameFieldsByLabels(&root);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&root);
    ASSERT_NE(window, nullptr);
    const auto index = [window](QWidget* w) { return window->indexOfChild(QAccessible::queryAccessibleInterface(w)); };
    for (QWidget* field : std::initializer_list<QWidget*>{placed, found, byHand, early}) {
      QLabel* label = nullptr;
      for (QLabel* candidate : root.findChildren<QLabel*>()) {
        if (candidate->buddy() == field) label = candidate;
      }
      ASSERT_NE(label, nullptr) << field->objectName().toStdString();
      SCOPED_TRACE(label->text().toStdString());
      EXPECT_LT(index(label), index(field));
      if (label != earlyLabel) {
        EXPECT_EQ(index(label) + 1, index(field));
      }
    }
    EXPECT_EQ(index(earlyLabel) + 1, index(spacer));  // already before its field: left in place
  }
}

// A hex edit kept to a width never gets narrower than its longest text: a narrow field of two
// digits takes the width it is given, a long one keeps the room its characters need.
TEST(Form, HexEditKeptToAWidthStillShowsItsLongestText) {
  EnsureQApplication();
  QWidget root;
  CEditHex* narrow = MakeHexEdit(1, 2, &root, 80);
  EXPECT_EQ(narrow->maximumWidth(), 80);
  CEditHex* wide = MakeHexEdit(2, 11, &root, 20);
  const int room = LineEditWidthFor(wide, QString(11, WidestCharacter(wide, QStringLiteral("0123456789ABCDEF"))));
  EXPECT_GE(wide->maximumWidth(), room);
  EXPECT_EQ(wide->maximumWidth(), wide->minimumSizeHint().width());
}

}  // namespace
}  // namespace vq
