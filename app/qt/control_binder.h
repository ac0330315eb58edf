// Binds a console window's numbered controls to its logic: every change, focus loss, click and
// selection goes to the logic's ControlEventSink, and the UiUpdate it answers is applied to the
// window. Texts, checks and selections are applied with the control's signals blocked, so a
// control rewritten from inside its own handler does not run the handler again, and a text is
// shown as given even in an edit that filters what the user types; the boxes are shown last, once
// each. The moment an edit's own context menu opens does not count as a focus loss. What the
// fields are announced by is the form's business (app/qt/form.h, NameFieldsByLabels).
#pragma once

#include <QObject>

#include <vector>

#include "app/console_ui.h"

class QWidget;

namespace vq {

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
