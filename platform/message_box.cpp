/*
 * Sends every message box through the installed service, or to standard error when none is set,
 * after filling in the application's name as the caption when none is given. The recording service
 * and its scoped installer let tests capture boxes and choose the answer.
 */
#include "platform/message_box.h"

#include <atomic>
#include <cstdio>

namespace vq {

const char* const kApplicationName = "VQ2640 Developer Kits V1.00";

namespace {
std::atomic<MessageBoxService*> g_service{nullptr};

int DefaultShow(const MessageBoxCall& call) {
  std::fprintf(stderr, "[%s] %s\n", call.caption.c_str(), call.text.c_str());
  // Yes for a Yes/No box, OK for any other button set.
  return (call.flags & kMbButtonMask) == kMbYesNo ? kIdYes : kIdOk;
}
}  // namespace

void SetMessageBoxService(MessageBoxService* service) { g_service.store(service); }
MessageBoxService* GetMessageBoxService() { return g_service.load(); }

int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  MessageBoxCall call{text, caption.empty() ? std::string(kApplicationName) : caption, flags};
  MessageBoxService* service = g_service.load();
  return service ? service->Show(call) : DefaultShow(call);
}

int AppMessageBox(const std::string& text, unsigned flags) {
  // Only a plain OK box with no icon bits gets the exclamation icon: flags 0x00 become 0x30, while
  // 0x01 or 0x10 stay as given.
  if ((flags & kMbButtonMask) == kMbOk && (flags & kMbIconMask) == 0) flags |= kMbIconExclamation;
  return ShowMessageBox(text, std::string(), flags);
}

int RecordingMessageBoxService::Show(const MessageBoxCall& call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(call);
  return answer_;
}

std::vector<MessageBoxCall> RecordingMessageBoxService::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<std::string> RecordingMessageBoxService::Texts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> texts;
  for (const auto& call : calls_) texts.push_back(call.text);
  return texts;
}

void RecordingMessageBoxService::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

void RecordingMessageBoxService::SetAnswer(int answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answer_ = answer;
}

// Keeps whatever service was installed before (possibly nullptr, the default) so that the
// destructor restores it rather than the default.
ScopedMessageBoxRecorder::ScopedMessageBoxRecorder() : previous_(GetMessageBoxService()) {
  SetMessageBoxService(&recorder_);
}

ScopedMessageBoxRecorder::~ScopedMessageBoxRecorder() { SetMessageBoxService(previous_); }

}  // namespace vq
