// Binds a console window's numbered controls to its logic: every change, focus loss, click and
// selection goes to the logic's ControlEventSink, and the UiUpdate it answers is applied to the
// window. Texts, checks and selections are applied with the control's signals blocked, so a
// control rewritten from inside its own handler does not run the handler again, and a text is
// shown as given even in an edit that filters what the user types; the boxes are shown last, once
// each. The moment an edit's own context menu opens does not count as a focus loss.
//
// Binding also names every field for assistive technology (NameFieldsByLabels): a field is
// announced by the label that stands before it (or above it, over a column of fields), which
// becomes its buddy, instead of by the title of the group it sits in; a value display is announced
// by its value and labelled by the caption before it.
#pragma once

#include <QObject>

#include <vector>

#include "app/console_ui.h"

class QWidget;

namespace vq {

// Gives every field under `root` (line edit, multi-line edit, combo box, spin box) that has no
// accessible name of its own the text of its label: a label whose buddy it is, else the label
// (or check box) right before it in its layout's row, else the label above it in a grid; the label
// is made its buddy. A field without any label is named by its group's title; a name set by hand
// is kept as it is. Worked-out names that would be shared within `root` (with each other or with
// a hand-set one) get their group's title added, then their number. Idempotent: running it again
// gives the same names.
// A value display (a numbered label: the program writes its text) keeps its text as its name, so
// assistive technology reads the value; its caption (the label before it in its layout's row, or
// above it in a grid) becomes its buddy, relating the two. Buttons are left alone: a button's text
// is its name, and one pinned by hand would go stale when the caption changes.
void NameFieldsByLabels(QWidget* root);

class ControlBinder : public QObject {
  Q_OBJECT

 public:
  ControlBinder(QWidget* root, ControlEventSink& sink);

  // Connects the controls with these numbers (objectNames) under the root: line edits and
  // multi-line edits (change, focus loss), check boxes and radio buttons (a change of their check
  // state, whether a click or assistive technology's toggle made it; a radio of an exclusive
  // group only when it is chosen, or clicked while chosen), combo boxes (selection). Push buttons
  // are the window's own business.
  void Bind(const std::vector<int>& ids);
  // Binds every child whose objectName is a number and that is not a push button.
  void BindAll();
  // Both name the root's fields by their labels (NameFieldsByLabels).

  // Applies an update to the root's controls and shows its boxes. Nothing it changes is reported
  // back to the sink: a check is applied with the signals of the button's whole exclusive group
  // blocked, since checking a radio unchecks its sibling. In a debug build, an update that names a
  // control the root does not have stops the program (a typo in a console's numbers).
  void Apply(const UiUpdate& update);
  // The numbers in `update` (texts, enables, checks, selections) that name no control under the
  // root, in the order they appear, each once.
  std::vector<int> UnresolvedIds(const UiUpdate& update) const;

  // Where the controls' events go (the window's logic).
  ControlEventSink& Sink() const { return sink_; }

  // The number of a control, -1 when its objectName is none.
  static int ControlId(const QObject* control);
  // A control's text (line edit, multi-line edit, label), empty for others.
  static std::string ControlText(const QWidget* control);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BindOne(QWidget* control);
  QWidget* Find(int id) const;

  QWidget* root_;
  ControlEventSink& sink_;
};

}  // namespace vq
