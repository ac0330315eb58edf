// Message boxes as the system's logic sees them. The logic never talks to a toolkit: it calls
// ShowMessageBox / AppMessageBox, and the installed MessageBoxService shows the box (the Qt one in
// the application, a recorder in tests). Any thread may call; the Qt service shows a worker's box on
// the user-interface thread while the worker waits for it to be closed.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace vq {

// Buttons (low nibble) and icon (bits 4-7), combined with |.
enum MessageBoxFlags : unsigned {
  kMbOk = 0x00,
  kMbOkCancel = 0x01,
  kMbYesNo = 0x04,
  kMbIconError = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconExclamation = 0x30,
  kMbIconInformation = 0x40,
  kMbButtonMask = 0x0F,
  kMbIconMask = 0xF0,
};

// What the user answered.
enum MessageBoxResult : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

// The caption a box shows when it is given none.
extern const char* const kApplicationName;  // "VQ2640 Developer Kits V1.00"

struct MessageBoxCall {
  std::string text;
  std::string caption;
  unsigned flags = kMbOk;
};

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  virtual int Show(const MessageBoxCall& call) = 0;
};

// Installs the service every box goes through; nullptr restores the default, which writes the
// text to standard error and answers OK.
void SetMessageBoxService(MessageBoxService* service);
MessageBoxService* GetMessageBoxService();

// A window's own box: shows exactly the caption (the application's name when empty) and the icon given.
int ShowMessageBox(const std::string& text, const std::string& caption = std::string(),
                   unsigned flags = kMbOk);

// The application-level box: the application's name as caption, and the exclamation icon added
// to an OK box that names no icon.
int AppMessageBox(const std::string& text, unsigned flags = kMbOk);

// A service for tests: keeps every box shown, answers with a fixed result. Thread-safe.
class RecordingMessageBoxService : public MessageBoxService {
 public:
  int Show(const MessageBoxCall& call) override;
  std::vector<MessageBoxCall> Calls() const;
  std::vector<std::string> Texts() const;
  void Clear();
  void SetAnswer(int answer);

 private:
  mutable std::mutex mutex_;
  std::vector<MessageBoxCall> calls_;
  int answer_ = kIdOk;
};

// Installs a recorder for the lifetime of the object (tests).
class ScopedMessageBoxRecorder {
 public:
  ScopedMessageBoxRecorder();
  ~ScopedMessageBoxRecorder();
  RecordingMessageBoxService& operator*() { return recorder_; }
  RecordingMessageBoxService* operator->() { return &recorder_; }

 private:
  RecordingMessageBoxService recorder_;
  MessageBoxService* previous_;
};

}  // namespace vq
