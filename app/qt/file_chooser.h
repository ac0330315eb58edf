// The file dialogs of the record-file commands, behind an interface so that tests can script the
// user's choice. No Qt include here: the QFileDialog implementation lives in file_chooser.cpp.
#pragma once

#include <deque>
#include <memory>
#include <string>

class QFileDialog;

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

// The two dialogs the QFileDialog chooser shows, set up but not yet shown.
// Save: "Record file(*.rec)" (selected first) and "Text file(*.txt)", asking before overwriting;
// a name typed without a suffix gets the chosen type's.
std::unique_ptr<QFileDialog> MakeSaveRecordDialog();
// Open: "Data Record file(*.rec)", an existing file, the file name field starting as "*.rec".
std::unique_ptr<QFileDialog> MakeOpenRecordDialog();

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
