// What a console's logic asks its window to show after an event, and the timers it runs. The
// logic holds the console's state and answers every control event with a UiUpdate; the Qt layer
// applies it (texts with the controls' own change signals blocked, so a rewrite never re-enters a
// handler), then shows the boxes in order. Controls are named by their numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/message_box.h"

namespace vq {

struct UiUpdate {
  std::vector<std::pair<int, std::string>> texts;  // edits and labels
  std::vector<std::pair<int, bool>> enables;
  std::vector<std::pair<int, bool>> checks;       // check boxes and radio buttons
  std::vector<std::pair<int, int>> selections;    // combo boxes
  std::vector<MessageBoxCall> boxes;              // shown after everything else, in order

  UiUpdate& SetText(int id, std::string text);
  UiUpdate& Enable(int id, bool on);
  UiUpdate& Check(int id, bool on);
  UiUpdate& Select(int id, int index);
  // A box with no caption (the application's name) and only OK unless said otherwise.
  UiUpdate& Box(std::string text, std::string caption = std::string(), unsigned flags = kMbOk);
  UiUpdate& Append(const UiUpdate& other);

  bool Empty() const;
  // The last value given to a control, if any (tests and the Qt layer's lookups).
  std::optional<std::string> Text(int id) const;
  std::optional<bool> Enabled(int id) const;
  std::optional<bool> Checked(int id) const;
  std::optional<int> Selection(int id) const;
  std::vector<std::string> BoxTexts() const;
};

// Reads a hex edit's text into at most `limit` bytes. Text beyond the limit is cut: the update
// rewrites the edit with what was kept and shows `tooLongText`.
UiUpdate ReadHexEdit(int id, const std::string& text, size_t limit, const char* tooLongText,
                     std::vector<uint8_t>& bytes);

// The control events a console's logic answers. Controls are named by their numbers; a control
// the logic does not know gives an empty update.
class ControlEventSink {
 public:
  virtual ~ControlEventSink() = default;
  // An edit's text changed (typed, pasted, or set by a test; never by an update being applied).
  virtual UiUpdate OnTextChanged(int id, const std::string& text) = 0;
  // An edit lost the keyboard focus, with its text.
  virtual UiUpdate OnFocusLost(int id, const std::string& text) = 0;
  // A check box or radio button was clicked, with its new check state.
  virtual UiUpdate OnClicked(int id, bool checked) = 0;
  // A combo box's selection changed.
  virtual UiUpdate OnSelectionChanged(int id, int index) = 0;
};

// The console's own timers (tester present, loop, ...). The Qt layer runs them with QTimers and
// calls the console's OnTimer(id) on every tick; tests use FakeConsoleTimers.
class ConsoleTimers {
 public:
  virtual ~ConsoleTimers() = default;
  // Starts the timer, or restarts it with the new period when it runs.
  virtual void SetTimer(int id, int periodMs) = 0;
  // Stops it; nothing when it does not run.
  virtual void KillTimer(int id) = 0;
  virtual bool IsRunning(int id) const = 0;
};

// Timers that only remember what was asked of them.
class FakeConsoleTimers : public ConsoleTimers {
 public:
  void SetTimer(int id, int periodMs) override;
  void KillTimer(int id) override;
  bool IsRunning(int id) const override;
  // The period of a running timer, 0 when it does not run.
  int Period(int id) const;
  // How often SetTimer was called for the id.
  int SetCount(int id) const;

 private:
  struct Entry {
    int id;
    int period;
    bool running;
    int setCount;
  };
  Entry* Find(int id);
  const Entry* Find(int id) const;
  std::vector<Entry> entries_;
};

}  // namespace vq
