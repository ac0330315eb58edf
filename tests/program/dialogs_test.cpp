// Every dialog of the program, opened as a user opens it: the consoles behind the main dialog's
// buttons (all that the console registry has, so consoles added later are walked too) and the
// windows their buttons open (kWindowButtons), the detail dialog, the device choice and the frame
// window. Each must fit a 1366x768 screen with its task bar (1366x720), and every field and
// numbered control must have a name for assistive technology that no other field of the same
// window has. What assistive technology announces must be what the window shows: a label is read
// by its text (a value display, a numbered label the program writes, is labelled by its caption),
// and a button by its caption, also after the caption changed; a label is read before the field
// it names. Every hex edit of them, and of the
// simulator's editors, must show its longest text.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/console_table.h"
#include "app/qt/console_dialog.h"
#include "app/qt/detail_dialog.h"
#include "app/qt/edit_hex.h"
#include "app/qt/main_dialog.h"
#include "app/qt/main_frame.h"
#include "app/qt/select_device.h"
#include "device/frame_layouts.h"
#include "program/console_registry.h"
#include "simulator/qt/sim_editors.h"
#include "tests/support/accessibility.h"
#include "tests/support/app_fixture.h"

namespace vq::test {
namespace {

constexpr int kScreenWidth = 1366;
constexpr int kScreenHeight = 720;  // 768 less the task bar

// What assistive technology announces a control by: its own accessible name, else what the widget
// says of itself (a button's text, an edit's buddy label). On Linux a combo box announces its
// current item as its name, so it needs an accessible name or a label whose buddy it is.
QString AccessibleName(QWidget* widget) {
  if (!widget->accessibleName().trimmed().isEmpty()) return widget->accessibleName().trimmed();
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
  if (!iface) return QString();
  if (qobject_cast<QComboBox*>(widget)) {
    for (QLabel* label : widget->window()->findChildren<QLabel*>()) {
      if (label->buddy() == widget) return label->text().trimmed();
    }
    return QString();
  }
  return iface->text(QAccessible::Name).trimmed();
}

bool IsField(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w);
}

// The group box `w` sits in, or nullptr.
const QGroupBox* GroupOf(const QWidget* w) {
  for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
    if (const auto* group = qobject_cast<const QGroupBox*>(p)) return group;
  }
  return nullptr;
}

std::string Describe(const QWidget* w) {
  return (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                    : w->objectName()).toStdString();
}

// A text as shown: without mnemonic marks, on one line.
std::string Shown(QString text) { return text.remove(QLatin1Char('&')).simplified().toStdString(); }
std::string Shown(const std::string& text) { return Shown(QString::fromStdString(text)); }

// Every label is read by the text it shows: a name pinned on a label hides its text, and a value
// display (a numbered label) would announce what it is instead of its value. A value display is
// related to what it is: labelled by its caption or its group's title, or, with no caption on
// screen, described. A value display that blinks (the logic analyser's edge count) keeps its value,
// a number, as its name on the blank half of the blink, where it hides nothing; any other name on a
// blank value display is still caught.
void CheckLabelsReadTheirText(QWidget* dialog) {
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    const std::string shown = Shown(label->text());
    bool numbered = false;
    label->objectName().toInt(&numbered);
    bool namedByANumber = false;
    label->accessibleName().toLongLong(&namedByANumber);
    const bool blankValueDisplay = numbered && shown.empty() && namedByANumber;
    if (!label->accessibleName().isEmpty() && !blankValueDisplay) {
      EXPECT_EQ(Shown(label->accessibleName()), shown)
          << Describe(label) << " hides what it shows behind the name " << label->accessibleName().toStdString();
    }
    // (An empty label is announced by its caption or group, as an empty field is.)
    if (!shown.empty()) {
      EXPECT_EQ(Shown(AnnouncedName(label)), shown) << Describe(label);
    }
    if (numbered) {
      EXPECT_TRUE(!LabelledBy(label).empty() || !label->accessibleDescription().isEmpty())
          << Describe(label) << " (" << label->text().toStdString() << ") has no caption";
    }
  }
}

// Assistive technology reads a window's controls in the order they stand under their parent: a
// label comes before the field it names, as it is seen.
void CheckLabelsAreReadBeforeTheirFields(QWidget* dialog) {
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    QWidget* field = label->buddy();
    if (!field || field->parentWidget() != label->parentWidget()) continue;
    QAccessibleInterface* parent = QAccessible::queryAccessibleInterface(label->parentWidget());
    ASSERT_NE(parent, nullptr);
    EXPECT_LT(parent->indexOfChild(QAccessible::queryAccessibleInterface(label)),
              parent->indexOfChild(QAccessible::queryAccessibleInterface(field)))
        << Describe(label) << " \"" << Shown(label->text()) << "\" is read after its field " << Describe(field);
  }
}

// Every numbered button with a caption is announced by it, and still is when the caption changes
// (as the simulator's Start/STOP or the ISO 15765 tester-present button do): a name pinned on a
// button goes stale.
void CheckButtonsReadTheirCaption(QWidget* dialog) {
  for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
    bool numbered = false;
    button->objectName().toInt(&numbered);
    if (!numbered || Shown(button->text()).empty()) continue;
    EXPECT_EQ(Shown(AnnouncedName(button)), Shown(button->text())) << Describe(button);
    const QString caption = button->text();
    button->setText(caption + QStringLiteral(" changed"));
    EXPECT_EQ(Shown(AnnouncedName(button)), Shown(button->text())) << Describe(button) << " keeps its old name";
    button->setText(caption);
  }
}

// Room for text inside a line edit: its width less its frame, the edit's own inner margin (2 pixels
// on each side) and its text margins.
int TextRoom(const QLineEdit* edit) {
  const int frame = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit) : 0;
  const QMargins margins = edit->textMargins();
  return edit->width() - 2 * frame - 2 * 2 - margins.left() - margins.right();
}

// What a hex edit shows after the longest input it takes, once left (the window may cut and
// rewrite it, as bytes for instance): as many of the widest hex digit as its character limit
// allows or, without a limit, a long run of bytes of the widest digit, of which the window keeps
// what the field holds. A disabled or read-only edit shows what the window writes.
QString LongestHexText(CEditHex* edit) {
  if (!edit->isEnabled() || edit->isReadOnly()) return edit->text();
  const QFontMetrics metrics = edit->fontMetrics();
  QChar widest = QLatin1Char('0');
  for (const QChar c : QStringLiteral("0123456789ABCDEF")) {
    if (metrics.horizontalAdvance(c) > metrics.horizontalAdvance(widest)) widest = c;
  }
  edit->selectAll();
  if (edit->maxLength() < 32767) {
    QTest::keyClicks(edit, QString(edit->maxLength(), widest));
  } else {
    QGuiApplication::clipboard()->setText((QString(2, widest) + QLatin1Char(' ')).repeated(300));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  }
  QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(edit, &left);
  return edit->text();
}

// Every hex edit of a shown window, laid out at the size the window opens with, has room for its
// longest text at the default font, with the cursor's pixel to spare.
void CheckHexEditsShowTheirLongestText(QWidget* window, const std::string& what) {
  if (!window->isVisible()) return;
  for (CEditHex* edit : window->findChildren<CEditHex*>()) {
    if (!edit->isVisibleTo(window)) continue;
    const QString longest = LongestHexText(edit);
    EXPECT_GT(TextRoom(edit), edit->fontMetrics().horizontalAdvance(longest))
        << what << ": " << Describe(edit) << " cannot show \"" << longest.toStdString() << "\" in " << edit->width()
        << " pixels";
  }
}

// Checks one dialog: its minimum size, the names of its fields and numbered controls, what its
// labels and buttons announce, and the room of its hex edits.
void CheckDialog(QWidget* dialog, const std::string& what) {
  SCOPED_TRACE(what);
  dialog->ensurePolished();
  const QSize minimum = dialog->minimumSizeHint().expandedTo(dialog->minimumSize());
  EXPECT_LE(minimum.width(), kScreenWidth) << what << " is too wide at its minimum";
  EXPECT_LE(minimum.height(), kScreenHeight) << what << " is too tall at its minimum";

  // Fields of one group announced by its title, with the first of them.
  std::map<const QGroupBox*, std::string> byGroupTitle;
  // Every field's name, with the first field that has it: two fields of one window with the same
  // name cannot be told apart by a screen-reader user.
  std::map<QString, std::string> fieldsByName;
  const auto widgets = dialog->findChildren<QWidget*>();
  for (QWidget* w : widgets) {
    if (qobject_cast<QLineEdit*>(w) && qobject_cast<QAbstractSpinBox*>(w->parentWidget())) continue;
    if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget())) continue;
    bool numbered = false;
    w->objectName().toInt(&numbered);
    if (!IsField(w) && !(numbered && qobject_cast<QAbstractButton*>(w))) continue;
    const QString name = AccessibleName(w);
    EXPECT_FALSE(name.isEmpty()) << Describe(w) << " has no name";
    if (name.isEmpty() || !IsField(w)) continue;
    auto [named, firstOfName] = fieldsByName.emplace(name.simplified(), Describe(w));
    EXPECT_TRUE(firstOfName) << Describe(w) << " and " << named->second << " are both announced as "
                             << name.toStdString();
    // A lone field may carry its group's title as its label; two such cannot be told apart.
    const QGroupBox* group = GroupOf(w);
    if (group && name.simplified() == group->title().simplified()) {
      auto [it, first] = byGroupTitle.emplace(group, Describe(w));
      EXPECT_TRUE(first) << Describe(w) << " and " << it->second << " are both announced as their group, "
                         << name.toStdString();
    }
  }
  CheckLabelsReadTheirText(dialog);
  CheckLabelsAreReadBeforeTheirFields(dialog);
  CheckButtonsReadTheirCaption(dialog);
  CheckHexEditsShowTheirLongestText(dialog, what);
}

class DialogsTest : public AppQtTest {
 protected:
  void SetUp() override {
    AppQtTest::SetUp();
    main_ = new CDialogMainA;
    RegisterConsoles(*main_);
    main_->resize(1300, 700);
  }
  void TearDown() override {
    delete main_;
    AppQtTest::TearDown();
  }

  CDialogMainA* main_ = nullptr;
};

// Buttons of a console that open a window of its own: {console button, its button}.
constexpr std::pair<int, int> kWindowButtons[] = {
    {1160, 1024},  // LIN: Modify ID Table
    {1015, 1013},  // simulator: Add Reponds (the item editor, modal)
    {1015, 1275},  // simulator: Config ECU (the ECU parameter editor, modal)
};

TEST_F(DialogsTest, EveryConsoleFitsTheScreenAndNamesEachField) {
  int walked = 0;
  for (const ConsoleEntry& entry : kConsoleTable) {
    const int id = entry.buttonId;
    QPushButton* button = main_->Button(id);
    if (!button || !button->isEnabled()) continue;  // no console behind it (yet)
    const std::string what = "console " + std::to_string(id) + " (" + button->text().toStdString() + ")";
    if (entry.modal) {
      // Modal: checked while it is shown, then closed.
      bool checked = false;
      QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
          CheckDialog(modal, what);
          checked = true;
          if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
        }
      });
      main_->OnConsoleButton(id);
      EXPECT_TRUE(checked) << what;
    } else {
      main_->OnConsoleButton(id);
      ConsoleDialog* console = main_->Console(id);
      ASSERT_NE(console, nullptr) << what;
      CheckDialog(console, what);
      for (const auto& [consoleId, buttonId] : kWindowButtons) {
        if (consoleId != id) continue;
        auto* opener = console->findChild<QPushButton*>(QString::number(buttonId));
        ASSERT_NE(opener, nullptr) << what << ", button " << buttonId;
        const QWidgetList before = QApplication::topLevelWidgets();
        int opened = 0;
        const std::string windowOf = what + ", window of button " + std::to_string(buttonId);
        SetModalRunner([&](QDialog& modal) {
          modal.show();
          CheckDialog(&modal, windowOf);
          ++opened;
          return static_cast<int>(QDialog::Rejected);
        });
        opener->click();
        SetModalRunner(nullptr);
        for (QWidget* window : QApplication::topLevelWidgets()) {
          if (before.contains(window) || !window->isVisible()) continue;
          CheckDialog(window, windowOf);
          ++opened;
        }
        EXPECT_EQ(opened, 1) << what << ", button " << buttonId;
      }
      console->OnBnClickedExit();
    }
    ++walked;
  }
  EXPECT_GT(walked, 0) << "the registry opened no console";
}

TEST_F(DialogsTest, FrameDetailAndDeviceChoiceFitTheScreenAndNameEachField) {
  MessageRecord record{};
  record.number = 1;
  record.direction = 1;
  record.busType = kBusUart;
  record.info = KLineFrameHeader::Make(40, kInitNone).word;
  CDialogShowMessageDetail detail(record);
  CheckDialog(&detail, "detail dialog");
  CSelectDeive choice;
  CheckDialog(&choice, "device choice");
  CMainFrame frame;
  RegisterConsoles(*frame.MainDialog());
  CheckDialog(&frame, "frame window");
}

// The simulator's modal editors, shown as they open.
TEST_F(DialogsTest, SimulatorEditorsHexEditsShowTheirLongestText) {
  CDialogEitRepondFrame item;
  CDialogAddAckFromList list;
  CDialogSetEcuPara params;
  for (QDialog* dialog : std::initializer_list<QDialog*>{&item, &list, &params}) {
    dialog->show();
    CheckHexEditsShowTheirLongestText(dialog, dialog->windowTitle().toStdString());
    dialog->hide();
  }
}

}  // namespace
}  // namespace vq::test
