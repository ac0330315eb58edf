/*
 * Builds UiUpdate, an ordered record of control changes and message boxes kept as lists of
 * (control id, value) pairs, with chaining setters, Append to merge, and readers that return an
 * id's latest value. ReadHexEdit turns a hex edit's text into bytes and answers with a correction
 * when the text was too long. FakeConsoleTimers records set, killed and restarted timers in memory
 * for tests.
 */
#include "app/console_ui.h"

#include "app/hex_text.h"

namespace vq {

namespace {

// Scanning from the back makes the latest entry win: after SetText(5, "a") and SetText(5, "b"),
// Text(5) is "b".
template <typename T>
std::optional<T> Last(const std::vector<std::pair<int, T>>& list, int id) {
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (it->first == id) return it->second;
  }
  return std::nullopt;
}

template <typename T>
void AppendAll(std::vector<T>& to, const std::vector<T>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

UiUpdate& UiUpdate::SetText(int id, std::string text) {
  texts.emplace_back(id, std::move(text));
  return *this;
}

UiUpdate& UiUpdate::Enable(int id, bool on) {
  enables.emplace_back(id, on);
  return *this;
}

UiUpdate& UiUpdate::Check(int id, bool on) {
  checks.emplace_back(id, on);
  return *this;
}

UiUpdate& UiUpdate::Select(int id, int index) {
  selections.emplace_back(id, index);
  return *this;
}

UiUpdate& UiUpdate::Box(std::string text, std::string caption, unsigned flags) {
  boxes.push_back(MessageBoxCall{std::move(text), std::move(caption), flags});
  return *this;
}

// Each list keeps its order, with other's entries following this one's, so later changes still
// win.
UiUpdate& UiUpdate::Append(const UiUpdate& other) {
  AppendAll(texts, other.texts);
  AppendAll(enables, other.enables);
  AppendAll(checks, other.checks);
  AppendAll(selections, other.selections);
  AppendAll(boxes, other.boxes);
  return *this;
}

bool UiUpdate::Empty() const {
  return texts.empty() && enables.empty() && checks.empty() && selections.empty() && boxes.empty();
}

std::optional<std::string> UiUpdate::Text(int id) const { return Last(texts, id); }
std::optional<bool> UiUpdate::Enabled(int id) const { return Last(enables, id); }
std::optional<bool> UiUpdate::Checked(int id) const { return Last(checks, id); }
std::optional<int> UiUpdate::Selection(int id) const { return Last(selections, id); }

std::vector<std::string> UiUpdate::BoxTexts() const {
  std::vector<std::string> out;
  for (const MessageBoxCall& box : boxes) out.push_back(box.text);
  return out;
}

// bytes is always replaced; only input that ParseHexBytes reports as truncated gives an update,
// which rewrites the edit from the kept bytes and shows tooLongText.
UiUpdate ReadHexEdit(int id, const std::string& text, size_t limit, const char* tooLongText,
                     std::vector<uint8_t>& bytes) {
  UiUpdate update;
  bool truncated = false;
  bytes = ParseHexBytes(text, limit, truncated);
  if (truncated) {
    update.SetText(id, HexBytesText(bytes));
    update.Box(tooLongText);
  }
  return update;
}

FakeConsoleTimers::Entry* FakeConsoleTimers::Find(int id) {
  for (Entry& entry : entries_) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

const FakeConsoleTimers::Entry* FakeConsoleTimers::Find(int id) const {
  // The const lookup reuses the non-const one and only reads.
  return const_cast<FakeConsoleTimers*>(this)->Find(id);
}

void FakeConsoleTimers::SetTimer(int id, int periodMs) {
  Entry* entry = Find(id);
  if (entry == nullptr) {
    entries_.push_back(Entry{id, 0, false, 0});
    entry = &entries_.back();
  }
  entry->period = periodMs;
  entry->running = true;
  // setCount counts every SetTimer, restarts included: arming a timer twice gives 2.
  ++entry->setCount;
}

void FakeConsoleTimers::KillTimer(int id) {
  // An unknown id does nothing; a killed entry stays, so SetCount still reports it.
  if (Entry* entry = Find(id)) entry->running = false;
}

bool FakeConsoleTimers::IsRunning(int id) const {
  const Entry* entry = Find(id);
  return entry != nullptr && entry->running;
}

int FakeConsoleTimers::Period(int id) const {
  const Entry* entry = Find(id);
  // A stopped or unknown timer reports a period of 0.
  return entry != nullptr && entry->running ? entry->period : 0;
}

int FakeConsoleTimers::SetCount(int id) const {
  const Entry* entry = Find(id);
  return entry != nullptr ? entry->setCount : 0;
}

}  // namespace vq
