// The file dialogs of the record-file commands, behind an interface so that tests can script the
// user's choice. No Qt here: the QFileDialog implementation lives in the Qt layer.
#pragma once

#include <deque>
#include <string>

namespace vq {

// The save dialog's two file types.
enum class RecordFileType { kRecord = 0, kText = 1 };

struct SaveChoice {
  std::string path;
  RecordFileType type = RecordFileType::kRecord;
};

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // Save to File: "Record file(*.rec)" or "Text file(*.txt)", asking before overwriting. False
  // when cancelled.
  virtual bool ChooseSaveFile(SaveChoice& choice) = 0;
  // Open File: "Data Record file(*.rec)". False when cancelled.
  virtual bool ChooseOpenFile(std::string& path) = 0;
};

// The chooser the commands use; nullptr restores the QFileDialog one.
void SetFileChooser(FileChooser* chooser);
FileChooser& GetFileChooser();

// Tests: answers from queues; an empty queue answers "cancelled".
class ScriptedFileChooser : public FileChooser {
 public:
  bool ChooseSaveFile(SaveChoice& choice) override;
  bool ChooseOpenFile(std::string& path) override;

  void QueueSave(const std::string& path, RecordFileType type) { saves_.push_back({path, type}); }
  void QueueOpen(const std::string& path) { opens_.push_back(path); }
  int SaveRequests() const { return saveRequests_; }
  int OpenRequests() const { return openRequests_; }

 private:
  std::deque<SaveChoice> saves_;
  std::deque<std::string> opens_;
  int saveRequests_ = 0;
  int openRequests_ = 0;
};

}  // namespace vq
