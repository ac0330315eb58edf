// A control as assistive technology sees it (screen readers and GUI test tools reach the program
// through the same interface): what it is announced as, what it is labelled by, and its actions.
#pragma once

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

namespace vq::test {

// The name assistive technology announces the control by (UTF-8).
inline std::string AnnouncedName(QWidget* widget) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  return accessible ? accessible->text(QAccessible::Name).trimmed().toStdString() : std::string();
}

// The names of what labels the control: its caption labels first, then the titled group it sits
// in.
inline std::vector<std::string> LabelledBy(QWidget* widget) {
  std::vector<std::string> names;
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  if (!accessible) return names;
  for (const auto& relation : accessible->relations(QAccessible::Label)) {
    names.push_back(relation.first->text(QAccessible::Name).trimmed().toStdString());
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
