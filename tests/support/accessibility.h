// A control as assistive technology sees it (screen readers and GUI test tools reach the program
// through the same interface): what it is announced as, what it is labelled by, and its actions.
#pragma once

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QString>
#include <QWidget>

namespace vq::test {

// The name assistive technology announces the control by.
inline QString AnnouncedName(QWidget* widget) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  return accessible ? accessible->text(QAccessible::Name).trimmed() : QString();
}

// The names of what labels the control (its caption labels, the titled group it sits in).
inline QStringList LabelledBy(QWidget* widget) {
  QStringList names;
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  if (!accessible) return names;
  for (const auto& relation : accessible->relations(QAccessible::Label)) {
    names << relation.first->text(QAccessible::Name).trimmed();
  }
  return names;
}

// Runs one of the control's accessible actions (QAccessibleActionInterface::toggleAction(),
// pressAction(), ...) as assistive technology does; false when the control does not offer it.
inline bool DoAccessibleAction(QWidget* widget, const QString& action) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  QAccessibleActionInterface* actions = accessible ? accessible->actionInterface() : nullptr;
  if (!actions || !actions->actionNames().contains(action)) return false;
  actions->doAction(action);
  return true;
}

// Ticks or unticks a check box, or chooses a radio button, through its toggle action.
inline bool ToggleByAccessibility(QWidget* widget) {
  return DoAccessibleAction(widget, QAccessibleActionInterface::toggleAction());
}

}  // namespace vq::test
