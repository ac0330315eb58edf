#include "app/qt/edit_hex.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QRegularExpressionValidator>

#include "app/hex_text.h"

namespace vq {

namespace {

QString Filtered(const QString& text, bool keepLineBreaks) {
  // Non-ASCII characters can never be hex digits: drop them before the byte-wise filter.
  std::string ascii;
  ascii.reserve(static_cast<size_t>(text.size()));
  for (QChar c : text) {
    if (c.unicode() < 0x80) ascii.push_back(static_cast<char>(c.unicode()));
  }
  return QString::fromStdString(FilterHexInput(ascii, keepLineBreaks));
}

}  // namespace

HexInputValidator::HexInputValidator(QObject* parent) : QValidator(parent) {}

QValidator::State HexInputValidator::validate(QString& input, int& pos) const {
  const QString kept = Filtered(input, false);
  if (kept != input) {
    // The cursor stays behind the characters kept before it.
    pos = Filtered(input.left(pos), false).size();
    input = kept;
  }
  return Acceptable;
}

CEditHex::CEditHex(QWidget* parent) : QLineEdit(parent) {
  setValidator(new HexInputValidator(this));
}

CEditHexMulti::CEditHexMulti(QWidget* parent) : QPlainTextEdit(parent) {
  // Tab moves on to the next control, as in every dialog field.
  setTabChangesFocus(true);
}

void CEditHexMulti::keyPressEvent(QKeyEvent* event) {
  // Keys without a printable character keep their usual meaning: arrows, home and end, backspace,
  // delete, return, tab (focus), escape, and the shortcuts (copy, cut, select all, undo; paste
  // goes through insertFromMimeData and is filtered there).
  const QString text = event->text();
  if (text.isEmpty() || !text.at(0).isPrint()) {
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  const QString kept = Filtered(text, false);
  if (kept.isEmpty()) {
    event->accept();  // any other character is dropped
    return;
  }
  if (kept == text) {
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  // a-f typed: the same key with its upper-case letter.
  QKeyEvent upper(event->type(), event->key(), event->modifiers(), kept, event->isAutoRepeat(),
                  static_cast<ushort>(event->count()));
  QPlainTextEdit::keyPressEvent(&upper);
  event->setAccepted(upper.isAccepted());
}

bool CEditHexMulti::canInsertFromMimeData(const QMimeData* source) const {
  return source != nullptr && source->hasText();
}

void CEditHexMulti::insertFromMimeData(const QMimeData* source) {
  if (source == nullptr || !source->hasText()) return;
  const QString kept = Filtered(source->text(), true);
  if (!kept.isEmpty()) insertPlainText(kept);
}

CEditHex* MakeHexEdit(int id, int maxLength, QWidget* parent) {
  auto* edit = new CEditHex(parent);
  edit->setObjectName(QString::number(id));
  if (maxLength > 0) edit->setMaxLength(maxLength);
  return edit;
}

QLineEdit* MakeDigitsEdit(int id, int maxLength, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::number(id));
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  if (maxLength > 0) edit->setMaxLength(maxLength);
  return edit;
}

}  // namespace vq
