// The hex edits under the offscreen platform: typed keys and pasted text.
#include "app/qt/edit_hex.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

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

// A character the field drops, typed or pasted over a selection, leaves the field exactly as it
// was: its text, its selection and its undo history.
TEST_F(EditHexTest, DroppedCharacterLeavesTheLineEditAsItWas) {
  const struct {
    int start, length;  // the selection
  } selections[] = {{0, 8}, {2, 2}};
  for (const char* key : {"Z", "g", "-", "x", "paste"}) {
    for (const auto& selection : selections) {
      SCOPED_TRACE(testing::Message() << key << " over " << selection.start << "+" << selection.length);
      CEditHex edit;
      QTest::keyClicks(&edit, "18EA00F9");
      edit.setSelection(selection.start, selection.length);
      const std::string selected = edit.selectedText().toStdString();
      if (std::string(key) == "paste") {
        QGuiApplication::clipboard()->setText("x-Z");
        QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
      } else {
        QTest::keyClicks(&edit, key);
      }
      EXPECT_EQ(edit.text().toStdString(), "18EA00F9");
      EXPECT_EQ(edit.selectionStart(), selection.start);
      EXPECT_EQ(edit.selectedText().toStdString(), selected);
      ASSERT_TRUE(edit.isUndoAvailable());
      edit.undo();  // takes back the typing
      EXPECT_EQ(edit.text().toStdString(), "");
    }
  }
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
