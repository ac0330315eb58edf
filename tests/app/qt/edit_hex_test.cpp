// The hex edits under the offscreen platform: typed keys and pasted text.
#include "app/qt/edit_hex.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>

#include <functional>
#include <string>

#include "tests/support/qt_app.h"

namespace vq {
namespace {

struct TypingCase {
  const char* keys;
  const char* expected;  // the text after "1" and then the keys
};

class EditHexTyping : public ::testing::TestWithParam<TypingCase> {
 protected:
  void SetUp() override { EnsureQApplication(); }
};

TEST_P(EditHexTyping, LineEditLetsOnlyHexDigitsAndBlanksThrough) {
  CEditHex edit;
  QTest::keyClicks(&edit, "1");
  QTest::keyClicks(&edit, GetParam().keys);
  EXPECT_EQ(edit.text().toStdString(), GetParam().expected);
}

TEST_P(EditHexTyping, MultiLineEditLetsOnlyHexDigitsAndBlanksThrough) {
  CEditHexMulti edit;
  QTest::keyClicks(&edit, "1");
  QTest::keyClicks(&edit, GetParam().keys);
  EXPECT_EQ(edit.toPlainText().toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EditHexTyping,
    ::testing::Values(TypingCase{"g", "1"}, TypingCase{"-", "1"}, TypingCase{"x", "1"},
                      TypingCase{"b", "1B"}, TypingCase{"aF 09", "1AF 09"},
                      TypingCase{"z!.,;", "1"}));

class EditHexTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureQApplication(); }
};

TEST_F(EditHexTest, PastedTextIsFilteredLikeTypedText) {
  QGuiApplication::clipboard()->setText("0x1f");
  CEditHex line;
  line.paste();
  EXPECT_EQ(line.text().toStdString(), "01F");

  CEditHexMulti multi;
  QGuiApplication::clipboard()->setText("0x1f\r\nc 2");
  multi.paste();
  // QPlainTextEdit keeps a carriage return + line feed as one line break.
  EXPECT_EQ(multi.toPlainText().toStdString(), "01F\nC 2");
}

// Ways a text with nothing the field keeps reaches an edit: typed (plain, with Alt, or a character
// outside the keyboard's letters), pasted by key or from the context menu, or committed and
// composed by an input method.
struct DroppedInput {
  const char* what;
  std::function<void(QWidget&)> send;
};

void SendKey(QWidget& edit, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, 0, modifiers, text);
  QApplication::sendEvent(&edit, &press);
}

void SendInputMethod(QWidget& edit, const QString& commit, const QString& composing = QString()) {
  QInputMethodEvent event(composing, {});
  event.setCommitString(commit);
  QApplication::sendEvent(&edit, &event);
}

// Pastes `text` with the Paste entry of the edit's own context menu.
void PasteFromContextMenu(QWidget& edit, const QString& text) {
  QGuiApplication::clipboard()->setText(text);
  QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(2, 2), edit.mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(&edit, &event);
  auto* menu = edit.findChild<QMenu*>();
  ASSERT_NE(menu, nullptr);
  QAction* paste = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->text().startsWith("&Paste")) paste = action;
  }
  ASSERT_NE(paste, nullptr);
  paste->trigger();
  menu->close();
  delete menu;
}

const DroppedInput kDroppedInputs[] = {
    {"Z", [](QWidget& e) { QTest::keyClicks(&e, "Z"); }},
    {"g", [](QWidget& e) { QTest::keyClicks(&e, "g"); }},
    {"-", [](QWidget& e) { QTest::keyClicks(&e, "-"); }},
    {"x", [](QWidget& e) { QTest::keyClicks(&e, "x"); }},
    {"Alt+z", [](QWidget& e) { SendKey(e, "z", Qt::AltModifier); }},
    {"an emoji key", [](QWidget& e) { SendKey(e, QString::fromUtf8("\xF0\x9F\x98\x80")); }},
    {"a zero-width joiner key", [](QWidget& e) { SendKey(e, QString(QChar(0x200D)), Qt::ShiftModifier); }},
    {"Ctrl+V",
     [](QWidget& e) {
       QGuiApplication::clipboard()->setText("x-Z");
       QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
     }},
    {"context menu paste", [](QWidget& e) { PasteFromContextMenu(e, "x-Z"); }},
    {"input method commit", [](QWidget& e) { SendInputMethod(e, QString::fromUtf8("Z\xE4\xB8\xAD")); }},
    {"input method composition", [](QWidget& e) { SendInputMethod(e, QString(), "zh"); }},
};

// A character the field drops, however it comes, over a selection, leaves the field exactly as it
// was: its text, its selection and its undo history.
TEST_F(EditHexTest, DroppedCharacterLeavesTheLineEditAsItWas) {
  const struct {
    int start, length;  // the selection
  } selections[] = {{0, 8}, {2, 2}};
  for (const DroppedInput& input : kDroppedInputs) {
    for (const auto& selection : selections) {
      SCOPED_TRACE(testing::Message() << input.what << " over " << selection.start << "+" << selection.length);
      CEditHex edit;
      QTest::keyClicks(&edit, "18EA00F9");
      edit.setSelection(selection.start, selection.length);
      const std::string selected = edit.selectedText().toStdString();
      input.send(edit);
      EXPECT_EQ(edit.text().toStdString(), "18EA00F9");
      EXPECT_EQ(edit.selectionStart(), selection.start);
      EXPECT_EQ(edit.selectedText().toStdString(), selected);
      EXPECT_TRUE(edit.isUndoAvailable());
      edit.undo();  // takes back the typing
      EXPECT_EQ(edit.text().toStdString(), "");
    }
  }
}

TEST_F(EditHexTest, DroppedCharacterLeavesTheMultiLineEditAsItWas) {
  for (const DroppedInput& input : kDroppedInputs) {
    SCOPED_TRACE(input.what);
    CEditHexMulti edit;
    QTest::keyClicks(&edit, "01 02");
    edit.selectAll();
    input.send(edit);
    EXPECT_EQ(edit.toPlainText().toStdString(), "01 02");
    EXPECT_EQ(edit.textCursor().selectedText().toStdString(), "01 02");
  }
}

// Text from an input method or the context menu's Paste is kept as typed text is: hex digits,
// a-f as A-F, blanks.
TEST_F(EditHexTest, InputMethodAndContextMenuTextIsFilteredLikeTypedText) {
  CEditHex line;
  SendInputMethod(line, "0x1f c");
  EXPECT_EQ(line.text().toStdString(), "01F C");
  EXPECT_TRUE(line.isUndoAvailable());
  PasteFromContextMenu(line, " 7e");
  EXPECT_EQ(line.text().toStdString(), "01F C 7E");
  CEditHexMulti multi;
  SendInputMethod(multi, "0x1f c");
  EXPECT_EQ(multi.toPlainText().toStdString(), "01F C");
}

TEST_F(EditHexTest, EditingKeysStillWork) {
  CEditHex line;
  QTest::keyClicks(&line, "12");
  QTest::keyClick(&line, Qt::Key_Backspace);
  QTest::keyClick(&line, Qt::Key_Left);
  QTest::keyClicks(&line, "a");
  EXPECT_EQ(line.text().toStdString(), "A1");
  QTest::keyClick(&line, Qt::Key_Delete);
  EXPECT_EQ(line.text().toStdString(), "A");

  CEditHexMulti multi;
  QTest::keyClicks(&multi, "0102");
  QTest::keyClick(&multi, Qt::Key_Return);
  QTest::keyClicks(&multi, "0e");
  QTest::keyClick(&multi, Qt::Key_Backspace);
  EXPECT_EQ(multi.toPlainText().toStdString(), "0102\n0");
}

TEST_F(EditHexTest, CopyAndCutKeepTheirMeaning) {
  CEditHex line;
  QTest::keyClicks(&line, "c133");
  line.selectAll();
  QTest::keyClick(&line, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(line.text().toStdString(), "");
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "C133");
  QTest::keyClick(&line, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(line.text().toStdString(), "C133");
}

TEST_F(EditHexTest, LineEditShowsEveryTextThroughTheSameFilter) {
  CEditHex line;
  line.setText("7e8");
  EXPECT_EQ(line.text().toStdString(), "7E8");
  CEditHexMulti multi;
  multi.setPlainText("c1 33\nf1");  // a data field's text as the program writes it
  EXPECT_EQ(multi.toPlainText().toStdString(), "c1 33\nf1");
}

}  // namespace
}  // namespace vq
