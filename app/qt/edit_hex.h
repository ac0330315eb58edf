// Hex-only edits: every console's register, identifier and frame-byte fields. Typed and pasted
// text keeps only hexadecimal digits (a-f shown as A-F) and blanks; the multi-line variant used
// for data fields also keeps line breaks. Editing keys (copy, cut, paste, backspace, delete,
// return, arrows) work as usual. A character outside the hex set, typed (with any modifier) or
// committed by an input method, is dropped before it reaches the edit, so text, selection and
// undo history stay as they were; a pasted text (keys or context menu) is filtered before it is
// inserted. The line edit's validator filters whatever else comes in (a drop, an X11 middle-click
// paste), and Qt also applies it to setText: code that must show a text as given ("-" in an address
// field without addresses) sets it with the validator taken off, as the consoles' control binder
// does. The multi-line edit shows a text set by the program as given.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QValidator>

namespace vq {

// Rewrites any input to what a hex edit keeps (FilterHexInput), so typing, pasting and dropping
// all go through the same filter.
class HexInputValidator : public QValidator {
  Q_OBJECT

 public:
  explicit HexInputValidator(QObject* parent = nullptr);
  State validate(QString& input, int& pos) const override;
};

// Its minimum width keeps room for its longest text at its font, so that no layout squeezes it
// below that: as many of the widest hex digit as its character limit allows.
class CEditHex : public QLineEdit {
  Q_OBJECT

 public:
  explicit CEditHex(QWidget* parent = nullptr);

  // For a field that shows bytes ("%.2X " each): its longest text has a blank for every third
  // character, and without a character limit it holds `bytes` bytes.
  void KeepRoomForBytes(int bytes = 0);
  QSize minimumSizeHint() const override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // Inserts what the field keeps of the clipboard's text in place of the selection.
  void PasteKept();
  QString LongestText() const;

  bool showsBytes_ = false;
  int roomBytes_ = 0;
};

class CEditHexMulti : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit CEditHexMulti(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
};

// The width at which `edit` shows `text` whole inside its frame, with the cursor's pixel to spare.
int LineEditWidthFor(const QLineEdit* edit, const QString& text);
// The widest of `characters` at `edit`'s font.
QChar WidestCharacter(const QLineEdit* edit, const QString& characters);

}  // namespace vq
