#include "app/qt/edit_hex.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <functional>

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

// Whether an edit inserts the key's text: any text but a control character (backspace, return,
// tab, escape, the Ctrl letters), unless Ctrl alone or with Shift makes the key a shortcut. Keys
// with Alt, AltGr or Meta, emoji and invisible formatting characters insert their text too.
bool InsertsText(const QKeyEvent* event) {
  const QString text = event->text();
  if (text.isEmpty() || text.at(0).category() == QChar::Other_Control) return false;
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  return modifiers != Qt::ControlModifier && modifiers != (Qt::ControlModifier | Qt::ShiftModifier);
}

// A key as a hex edit takes it, `press` being the edit's own key handling. Keys that insert no text
// keep their usual meaning: arrows, home and end, backspace, delete, return, tab, escape, and the
// shortcuts (copy, cut, select all, undo). A character outside the hex set is dropped here, before
// the edit sees it; a-f go on as the same key with the upper-case letter.
void PressHexKey(QKeyEvent* event, const std::function<void(QKeyEvent*)>& press) {
  if (!InsertsText(event)) {
    press(event);
    return;
  }
  const QString text = event->text();
  const QString kept = Filtered(text, false);
  if (kept.isEmpty()) {
    event->accept();  // dropped: nothing changes
    return;
  }
  if (kept == text) {
    press(event);
    return;
  }
  QKeyEvent upper(event->type(), event->key(), event->modifiers(), kept, event->isAutoRepeat(),
                  static_cast<ushort>(event->count()));
  press(&upper);
  event->setAccepted(upper.isAccepted());
}

// An input method's event as a hex edit takes it, `take` being the edit's own handling: the text
// it commits is kept as typed text is, and what it is still composing is not shown (a hex digit
// needs no composing), so a commit with nothing to keep, or a composition, changes nothing.
void TakeInputMethodEvent(QInputMethodEvent* event, bool keepLineBreaks,
                          const std::function<void(QInputMethodEvent*)>& take) {
  const QString commit = event->commitString();
  const QString kept = Filtered(commit, keepLineBreaks);
  if (kept == commit && event->preeditString().isEmpty()) {
    take(event);
    return;
  }
  if (kept.isEmpty() && (!commit.isEmpty() || event->replacementLength() == 0)) {
    event->accept();  // dropped: nothing changes
    return;
  }
  QInputMethodEvent filtered(QString(), {});
  filtered.setCommitString(kept, event->replacementStart(), event->replacementLength());
  take(&filtered);
  event->setAccepted(filtered.isAccepted());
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

void CEditHex::KeepRoomForBytes(int bytes) {
  showsBytes_ = true;
  roomBytes_ = std::max(bytes, 0);
  updateGeometry();
}

QString CEditHex::LongestText() const {
  constexpr int kNoLimit = 32767;  // QLineEdit's own maximum length
  const int length = maxLength() < kNoLimit ? maxLength() : (showsBytes_ ? 3 * roomBytes_ : 0);
  QString text(length, WidestCharacter(this, QStringLiteral("0123456789ABCDEF")));
  if (showsBytes_) {
    for (int i = 2; i < length; i += 3) text[i] = QLatin1Char(' ');
  }
  return text;
}

QSize CEditHex::minimumSizeHint() const {
  QSize size = QLineEdit::minimumSizeHint();
  const QString longest = LongestText();
  if (!longest.isEmpty()) size.setWidth(std::max(size.width(), LineEditWidthFor(this, longest)));
  return size;
}

void CEditHex::PasteKept() {
  // Only what a hex edit keeps is inserted; a text with nothing to keep changes nothing.
  const QString kept = Filtered(QGuiApplication::clipboard()->text(), false);
  if (!isReadOnly() && !kept.isEmpty()) insert(kept);
}

void CEditHex::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste)) {
    PasteKept();
    event->accept();
    return;
  }
  PressHexKey(event, [this](QKeyEvent* key) { QLineEdit::keyPressEvent(key); });
}

void CEditHex::inputMethodEvent(QInputMethodEvent* event) {
  TakeInputMethodEvent(event, false, [this](QInputMethodEvent* e) { QLineEdit::inputMethodEvent(e); });
}

void CEditHex::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Its Paste (the line edit's own entry, by its text) inserts what the field keeps, as the paste
  // keys do.
  for (QAction* action : menu->actions()) {
    if (action->text().startsWith(QLineEdit::tr("&Paste"))) {
      disconnect(action, &QAction::triggered, this, nullptr);
      connect(action, &QAction::triggered, this, &CEditHex::PasteKept);
    }
  }
  menu->popup(event->globalPos());
}

CEditHexMulti::CEditHexMulti(QWidget* parent) : QPlainTextEdit(parent) {
  // Tab moves on to the next control, as in every dialog field.
  setTabChangesFocus(true);
}

void CEditHexMulti::keyPressEvent(QKeyEvent* event) {
  // Paste goes through insertFromMimeData and is filtered there.
  PressHexKey(event, [this](QKeyEvent* key) { QPlainTextEdit::keyPressEvent(key); });
}

void CEditHexMulti::inputMethodEvent(QInputMethodEvent* event) {
  TakeInputMethodEvent(event, true, [this](QInputMethodEvent* e) { QPlainTextEdit::inputMethodEvent(e); });
}

bool CEditHexMulti::canInsertFromMimeData(const QMimeData* source) const {
  return source != nullptr && source->hasText();
}

void CEditHexMulti::insertFromMimeData(const QMimeData* source) {
  if (source == nullptr || !source->hasText()) return;
  const QString kept = Filtered(source->text(), true);
  if (!kept.isEmpty()) insertPlainText(kept);
}

int LineEditWidthFor(const QLineEdit* edit, const QString& text) {
  const QFontMetrics metrics = edit->fontMetrics();
  const QMargins margins = edit->textMargins();
  // The line edit's own inner margin (2 pixels on each side) and the cursor's pixel.
  const int contents = metrics.horizontalAdvance(text) + 2 * 2 + 1 + margins.left() + margins.right();
  QStyleOptionFrame frame;
  frame.initFrom(edit);
  frame.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, edit) : 0;
  frame.midLineWidth = 0;
  frame.state |= QStyle::State_Sunken;
  return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &frame, QSize(contents, metrics.height()), edit).width();
}

QChar WidestCharacter(const QLineEdit* edit, const QString& characters) {
  const QFontMetrics metrics = edit->fontMetrics();
  QChar widest;
  int widestAdvance = -1;
  for (const QChar c : characters) {
    const int advance = metrics.horizontalAdvance(c);
    if (advance > widestAdvance) {
      widest = c;
      widestAdvance = advance;
    }
  }
  return widest;
}

}  // namespace vq
