#include "app/qt/control_binder.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QValidator>
#include <QWidget>

#include <algorithm>

#include "platform/message_box.h"

namespace vq {

ControlBinder::ControlBinder(QWidget* root, ControlEventSink& sink) : QObject(root), root_(root), sink_(sink) {}

int ControlBinder::ControlId(const QObject* control) {
  bool ok = false;
  const int id = control->objectName().toInt(&ok);
  return ok ? id : -1;
}

std::string ControlBinder::ControlText(const QWidget* control) {
  if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text().toStdString();
  if (auto* edit = qobject_cast<const QPlainTextEdit*>(control)) return edit->toPlainText().toStdString();
  if (auto* edit = qobject_cast<const QTextEdit*>(control)) return edit->toPlainText().toStdString();
  if (auto* label = qobject_cast<const QLabel*>(control)) return label->text().toStdString();
  return std::string();
}

QWidget* ControlBinder::Find(int id) const { return root_->findChild<QWidget*>(QString::number(id)); }

void ControlBinder::Bind(const std::vector<int>& ids) {
  for (int id : ids) {
    if (QWidget* control = Find(id)) BindOne(control);
  }
}

void ControlBinder::BindAll() {
  for (QWidget* control : root_->findChildren<QWidget*>()) {
    if (ControlId(control) >= 0) BindOne(control);
  }
}

void ControlBinder::BindOne(QWidget* control) {
  const int id = ControlId(control);
  if (id < 0) return;
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    if (edit->isReadOnly()) return;
    connect(edit, &QLineEdit::textChanged, this,
            [this, id](const QString& text) { Apply(sink_.OnTextChanged(id, text.toStdString())); });
    edit->installEventFilter(this);
  } else if (auto* edit = qobject_cast<QPlainTextEdit*>(control)) {
    if (edit->isReadOnly()) return;
    connect(edit, &QPlainTextEdit::textChanged, this,
            [this, id, edit] { Apply(sink_.OnTextChanged(id, edit->toPlainText().toStdString())); });
    edit->installEventFilter(this);
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this, id](int index) { Apply(sink_.OnSelectionChanged(id, index)); });
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    if (qobject_cast<QPushButton*>(button) != nullptr || !button->isCheckable()) return;
    connect(button, &QAbstractButton::clicked, this,
            [this, id](bool checked) { Apply(sink_.OnClicked(id, checked)); });
  }
}

bool ControlBinder::eventFilter(QObject* watched, QEvent* event) {
  // Opening the edit's own context menu moves the focus to the menu for a moment; the field is
  // not left, so its focus-lost rules wait until it really is.
  if (event->type() == QEvent::FocusOut &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
    if (auto* control = qobject_cast<QWidget*>(watched)) {
      const int id = ControlId(control);
      if (id >= 0) Apply(sink_.OnFocusLost(id, ControlText(control)));
    }
  }
  return QObject::eventFilter(watched, event);
}

namespace {

void SetControlText(QWidget* control, const QString& text) {
  const QSignalBlocker blocker(control);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    if (edit->text() != text) {
      // An input filter is for what the user types: a text the program sets ("-" in an address
      // field without addresses) is shown as given.
      const QValidator* validator = edit->validator();
      edit->setValidator(nullptr);
      edit->setText(text);
      edit->setValidator(validator);
    }
  } else if (auto* edit = qobject_cast<QPlainTextEdit*>(control)) {
    if (edit->toPlainText() != text) {
      edit->setPlainText(text);
      edit->moveCursor(QTextCursor::End);
    }
  } else if (auto* edit = qobject_cast<QTextEdit*>(control)) {
    if (edit->toPlainText() != text) edit->setPlainText(text);
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(text);
  }
}

void SetControlChecked(QAbstractButton* button, bool checked) {
  const QSignalBlocker blocker(button);
  if (button->isChecked() == checked) return;
  // An exclusive radio button refuses to be unchecked directly.
  const bool exclusive = button->autoExclusive();
  if (!checked && exclusive) button->setAutoExclusive(false);
  button->setChecked(checked);
  if (!checked && exclusive) button->setAutoExclusive(true);
}

}  // namespace

std::vector<int> ControlBinder::UnresolvedIds(const UiUpdate& update) const {
  std::vector<int> missing;
  auto check = [&](int id) {
    if (Find(id) == nullptr && std::find(missing.begin(), missing.end(), id) == missing.end()) {
      missing.push_back(id);
    }
  };
  for (const auto& entry : update.texts) check(entry.first);
  for (const auto& entry : update.selections) check(entry.first);
  for (const auto& entry : update.checks) check(entry.first);
  for (const auto& entry : update.enables) check(entry.first);
  return missing;
}

void ControlBinder::Apply(const UiUpdate& update) {
#ifndef NDEBUG
  const std::vector<int> missing = UnresolvedIds(update);
  if (!missing.empty()) {
    qFatal("UiUpdate names control %d, which %s does not have", missing.front(),
           qPrintable(root_->objectName().isEmpty() ? root_->windowTitle() : root_->objectName()));
  }
#endif
  for (const auto& [id, text] : update.texts) {
    if (QWidget* control = Find(id)) SetControlText(control, QString::fromStdString(text));
  }
  for (const auto& [id, index] : update.selections) {
    if (auto* combo = qobject_cast<QComboBox*>(Find(id))) {
      const QSignalBlocker blocker(combo);
      combo->setCurrentIndex(index);
    }
  }
  for (const auto& [id, checked] : update.checks) {
    if (auto* button = qobject_cast<QAbstractButton*>(Find(id))) SetControlChecked(button, checked);
  }
  for (const auto& [id, on] : update.enables) {
    if (QWidget* control = Find(id)) control->setEnabled(on);
  }
  for (const MessageBoxCall& box : update.boxes) ShowMessageBox(box.text, box.caption, box.flags);
}

}  // namespace vq
