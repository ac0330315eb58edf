#include "app/qt/control_binder.h"

#include <QAbstractButton>
#include <QButtonGroup>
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
#include <memory>
#include <vector>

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

namespace {

// The buttons whose check states change together with `button`'s: its exclusive button group, or
// the auto-exclusive buttons (radios) beside it under the same parent; else the button alone.
QList<QAbstractButton*> ExclusiveGroupOf(QAbstractButton* button) {
  if (QButtonGroup* group = button->group()) return group->exclusive() ? group->buttons() : QList{button};
  QWidget* parent = button->parentWidget();
  if (!button->autoExclusive() || !parent) return {button};
  QList<QAbstractButton*> members;
  for (QAbstractButton* b : parent->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
    if (b->autoExclusive() && !b->group()) members << b;
  }
  return members;
}

// Whether checking `button` unchecks another: then it cannot be unchecked by the user, only
// replaced. (A radio alone under its parent can be unchecked like a check box.)
bool IsExclusive(QAbstractButton* button) {
  if (const QButtonGroup* group = button->group()) return group->exclusive();
  return ExclusiveGroupOf(button).size() > 1;
}

}  // namespace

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
    // Every change the user makes, by the mouse, the keyboard or assistive technology's toggle
    // (which changes the state without a click). A radio of an exclusive group speaks only when it
    // is chosen: the one it replaces is unchecked as part of that choice, and handlers that
    // re-check their own radio whatever the state must not hear that. Changes the logic applies
    // come with the group's signals blocked (Apply).
    // A click on the radio already chosen toggles nothing, yet the user clicked it, and its
    // handler runs as on any click (showing its settings again). Every click (mouse, space bar,
    // code) is pressed first: a click with no toggle since its press is such a click.
    auto toggledSincePress = std::make_shared<bool>(false);
    connect(button, &QAbstractButton::pressed, this, [toggledSincePress] { *toggledSincePress = false; });
    connect(button, &QAbstractButton::toggled, this, [this, id, button, toggledSincePress](bool checked) {
      *toggledSincePress = true;
      if (!checked && IsExclusive(button)) return;
      Apply(sink_.OnClicked(id, checked));
    });
    connect(button, &QAbstractButton::clicked, this, [this, id, button, toggledSincePress](bool checked) {
      if (checked && !*toggledSincePress && IsExclusive(button)) Apply(sink_.OnClicked(id, true));
    });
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
  if (button->isChecked() == checked) return;
  // Checking a radio unchecks the one chosen before, which reports that itself: the whole group
  // is quiet while the logic's choice is shown, so nothing of it comes back as the user's.
  const QList<QAbstractButton*> group = ExclusiveGroupOf(button);
  std::vector<QSignalBlocker> blockers;
  blockers.reserve(static_cast<size_t>(group.size()));
  for (QAbstractButton* member : group) blockers.emplace_back(member);
  if (checked || !IsExclusive(button)) {
    button->setChecked(checked);
    return;
  }
  // An exclusive radio refuses to be unchecked directly.
  if (QButtonGroup* buttons = button->group()) {
    buttons->setExclusive(false);
    button->setChecked(false);
    buttons->setExclusive(true);
  } else {
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
  }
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
