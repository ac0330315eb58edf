#include "app/console_logic.h"

#include <utility>

namespace vq {

void RecordingUiPoster::Post(UiUpdate update) {
  std::lock_guard<std::mutex> lock(mutex_);
  updates_.push_back(std::move(update));
}

std::vector<UiUpdate> RecordingUiPoster::Updates() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return updates_;
}

UiUpdate ConsoleLogic::OnTextChanged(int id, const std::string& text) {
  return PanelOwns(id) ? panel_->OnTextChanged(id, text) : OnOwnTextChanged(id, text);
}

UiUpdate ConsoleLogic::OnFocusLost(int id, const std::string& text) {
  return PanelOwns(id) ? panel_->OnFocusLost(id, text) : OnOwnFocusLost(id, text);
}

UiUpdate ConsoleLogic::OnClicked(int id, bool checked) {
  return PanelOwns(id) ? panel_->OnClicked(id, checked) : OnOwnClicked(id, checked);
}

UiUpdate ConsoleLogic::OnSelectionChanged(int id, int index) {
  return PanelOwns(id) ? panel_->OnSelectionChanged(id, index) : OnOwnSelectionChanged(id, index);
}

void ConsoleLogic::PostUiUpdate(UiUpdate update) {
  // The lock keeps the window from detaching while a post is on its way to it.
  std::lock_guard<std::mutex> lock(posterMutex_);
  if (poster_ != nullptr) poster_->Post(std::move(update));
}

void ConsoleLogic::SetUiPoster(UiUpdatePoster* poster) {
  std::lock_guard<std::mutex> lock(posterMutex_);
  poster_ = poster;
}

}  // namespace vq
