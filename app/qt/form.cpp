#include "app/qt/form.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTextEdit>

#include <algorithm>
#include <vector>

namespace vq {

// ---- Fields ----------------------------------------------------------------------------------

CEditHex* MakeHexEdit(int id, int maxLength, QWidget* parent, int maxWidth) {
  auto* edit = Numbered(new CEditHex(parent), id);
  if (maxLength > 0) edit->setMaxLength(maxLength);
  if (maxWidth > 0) edit->setMaximumWidth(std::max(maxWidth, edit->minimumSizeHint().width()));
  return edit;
}

CEditHex* MakeBytesEdit(int id, int maxLength, QWidget* parent, int roomBytes) {
  CEditHex* edit = MakeHexEdit(id, maxLength, parent);
  edit->KeepRoomForBytes(roomBytes);
  return edit;
}

QLineEdit* MakeDecimalEdit(int id, int maxLength, QWidget* parent, int maxWidth) {
  auto* edit = Numbered(new QLineEdit(parent), id);
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  if (maxLength > 0) edit->setMaxLength(maxLength);
  if (maxWidth > 0) edit->setMaximumWidth(maxWidth);
  return edit;
}

QLineEdit* MakeReadOnlyEdit(int id, QWidget* parent, int maxWidth) {
  auto* edit = Numbered(new QLineEdit(parent), id);
  edit->setReadOnly(true);
  if (maxWidth > 0) edit->setMaximumWidth(maxWidth);
  return edit;
}

QLineEdit* MakeDisabledEdit(int id, QWidget* parent) {
  QLineEdit* edit = MakeReadOnlyEdit(id, parent);
  edit->setEnabled(false);
  return edit;
}

QComboBox* MakeNumberCombo(int id, int count, QWidget* parent) {
  auto* combo = Numbered(new QComboBox(parent), id);
  for (int value = 0; value < count; ++value) combo->addItem(QString::number(value));
  return combo;
}

QPushButton* MakeButton(int id, const char* text, QWidget* parent) {
  auto* button = Numbered(new QPushButton(Utf8(text), parent), id);
  button->setAutoDefault(false);
  return button;
}

// ---- Labels and names --------------------------------------------------------------------------

void PlaceLabelled(QGridLayout* grid, int row, int column, const char* label, QWidget* field, FieldName name,
                   int span) {
  auto* caption = new QLabel(Utf8(label), field->parentWidget());
  caption->setBuddy(field);
  grid->addWidget(caption, row, column);
  grid->addWidget(field, row, column + 1, 1, span);
  if (name == FieldName::kAsLabel && field->accessibleName().isEmpty()) {
    field->setAccessibleName(caption->text().trimmed());
  }
}

namespace {

// The name this code last gave a field, and a name set by hand that it keeps as the field's own.
constexpr char kSetNameProperty[] = "vqSetName";
constexpr char kHandNameProperty[] = "vqHandName";

bool IsField(const QWidget* w) {
  if (qobject_cast<const QLineEdit*>(w)) {
    // The line edit inside a combo box or spin box is part of that field.
    const QWidget* parent = w->parentWidget();
    return !(qobject_cast<const QComboBox*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent));
  }
  return qobject_cast<const QComboBox*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
         qobject_cast<const QTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

// A label the program writes a value into (it carries a number, as every control the logic
// addresses does), as against a caption.
bool IsValueDisplay(const QWidget* w) {
  bool numbered = false;
  w->objectName().toInt(&numbered);
  return numbered && qobject_cast<const QLabel*>(w) != nullptr;
}

// A label's text as a name: no mnemonic, no trailing colon, one line.
QString NameFromText(QString text) {
  text.remove(QLatin1Char('&'));
  text = text.simplified();
  while (text.endsWith(QLatin1Char(':')) || text.endsWith(QChar(0xFF1A))) {
    text.chop(1);
    text = text.trimmed();
  }
  return text;
}

// The layout under `layout` that holds `w` directly, and its index there.
QLayout* OwningLayout(QLayout* layout, const QWidget* w, int& index) {
  if (!layout) return nullptr;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() == w) {
      index = i;
      return layout;
    }
    if (QLayout* inner = OwningLayout(item->layout(), w, index)) return inner;
  }
  return nullptr;
}

// A label standing for the field: its text, and the label itself when it is one.
struct LabelText {
  QString text;
  QLabel* label = nullptr;
};

LabelText TextOf(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return {NameFromText(label->text()), label};
  if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    if (!qobject_cast<QPushButton*>(button)) return {NameFromText(button->text()), nullptr};
  }
  return {};
}

LabelText LabelFromLayout(QWidget* field) {
  QWidget* parent = field->parentWidget();
  if (!parent) return {};
  int index = -1;
  QLayout* layout = OwningLayout(parent->layout(), field, index);
  if (!layout) return {};
  if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
    int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    if (column > 0) {
      if (QLayoutItem* left = grid->itemAtPosition(row, column - 1)) {
        if (left->widget()) {
          const LabelText text = TextOf(left->widget());
          if (!text.text.isEmpty()) return text;
        }
      }
    }
    if (row > 0) {
      // A heading over a column of fields, unless it is the label of a field in its own row.
      if (QLayoutItem* above = grid->itemAtPosition(row - 1, column)) {
        auto* label = qobject_cast<QLabel*>(above->widget());
        QLayoutItem* besideIt = grid->itemAtPosition(row - 1, column + 1);
        const bool labelsItsRow = besideIt && besideIt->widget() && IsField(besideIt->widget());
        if (label && !labelsItsRow && (!label->buddy() || label->buddy() == field)) {
          return {NameFromText(label->text()), label};
        }
      }
    }
    return {};
  }
  for (int i = index - 1; i >= 0; --i) {
    QLayoutItem* before = layout->itemAt(i);
    if (before->spacerItem()) continue;
    if (before->widget()) return TextOf(before->widget());
    break;
  }
  return {};
}

QString GroupTitleOf(const QWidget* w, const QWidget* root) {
  for (const QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget()) {
    if (const auto* group = qobject_cast<const QGroupBox*>(p)) return NameFromText(group->title());
  }
  return QString();
}

}  // namespace

void NameFieldsByLabels(QWidget* root) {
  if (!root) return;
  struct Named {
    QWidget* field;
    QString name;
  };
  std::vector<Named> named;
  QMap<QString, int> uses;  // how many fields would carry each name
  const QList<QLabel*> labels = root->findChildren<QLabel*>();
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!IsField(w)) continue;
    // A name set by hand (one this code did not set last time) is the field's name.
    const QString current = w->accessibleName();
    if (!current.isEmpty() && current != w->property(kSetNameProperty).toString()) {
      w->setProperty(kHandNameProperty, current);
    }
    QString name = w->property(kHandNameProperty).toString();
    if (name.isEmpty()) {
      LabelText label;
      for (QLabel* candidate : labels) {
        if (candidate->buddy() == w) {
          label = {NameFromText(candidate->text()), candidate};
          break;
        }
      }
      if (label.text.isEmpty()) label = LabelFromLayout(w);
      if (label.label && !label.label->buddy()) label.label->setBuddy(w);
      name = label.text.isEmpty() ? GroupTitleOf(w, root) : label.text;
    }
    ++uses[name];
    // A name set by hand is the author's choice and is kept as it is; it still counts, so that no
    // name worked out here takes it.
    if (!w->property(kHandNameProperty).toString().isEmpty()) continue;
    named.push_back({w, name});
  }
  for (size_t i = 0; i < named.size(); ++i) {
    Named& n = named[i];
    if (n.name.isEmpty()) continue;
    if (uses.value(n.name) > 1) {
      // Shared: the group tells them apart, and failing that the number.
      const QString group = GroupTitleOf(n.field, root);
      QString distinct = group.isEmpty() || group == n.name
                             ? n.name
                             : n.name + QStringLiteral(" (") + group + QStringLiteral(")");
      if (distinct == n.name || uses.value(distinct) > 0) {
        distinct += QLatin1Char(' ') +
                    (n.field->objectName().isEmpty() ? QString::number(i) : n.field->objectName());
      }
      ++uses[distinct];
      n.name = distinct;
    }
    n.field->setAccessibleName(n.name);
    n.field->setProperty(kSetNameProperty, n.name);
  }
  // Value displays are announced by what they show, and related to the caption beside them as a
  // read-only field would be: the caption becomes their buddy (label for / labelled by).
  for (QLabel* value : labels) {
    if (!IsValueDisplay(value)) continue;
    const bool captioned = std::any_of(labels.begin(), labels.end(),
                                       [value](const QLabel* l) { return l->buddy() == value; });
    if (captioned) continue;
    const LabelText caption = LabelFromLayout(value);
    if (caption.label && !caption.label->buddy() && !IsValueDisplay(caption.label)) caption.label->setBuddy(value);
  }
  // Assistive technology reads a parent's controls in the order they stand among its children: a
  // label that stands after the field it names (a field is often made before its label, as
  // AddLabelled's is) is put right before it, where it is seen.
  for (QLabel* label : labels) {
    QWidget* field = label->buddy();
    QWidget* parent = label->parentWidget();
    if (!field || !parent || field->parentWidget() != parent) continue;
    if (parent->children().indexOf(label) > parent->children().indexOf(field)) label->stackUnder(field);
  }
}

}  // namespace vq
