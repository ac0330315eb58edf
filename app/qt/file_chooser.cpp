/*
 * Shows the record-file dialogs through a FileChooser that is either the built-in QFileDialog one
 * or one installed with SetFileChooser. GetFileChooser reads a global atomic pointer and falls
 * back to a function-local QtFileChooser when it is null. ScriptedFileChooser answers from its
 * queues instead of showing dialogs.
 */
#include "app/qt/file_chooser.h"

#include <QFileDialog>
#include <QStringList>

#include <atomic>

namespace vq {

namespace {

const QString kRecordFilter = QStringLiteral("Record file(*.rec)");
const QString kTextFilter = QStringLiteral("Text file(*.txt)");

class QtFileChooser : public FileChooser {
 public:
  bool ChooseSaveFile(SaveChoice& choice) override {
    const std::unique_ptr<QFileDialog> dialog = MakeSaveRecordDialog();
    // Cancelling or selecting nothing returns false and leaves choice unchanged.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return false;
    choice.path = dialog->selectedFiles().first().toStdString();
    // Only the text filter gives kText; any other selected filter string counts as a record file.
    choice.type = dialog->selectedNameFilter() == kTextFilter ? RecordFileType::kText
                                                              : RecordFileType::kRecord;
    return true;
  }

  bool ChooseOpenFile(std::string& path) override {
    const std::unique_ptr<QFileDialog> dialog = MakeOpenRecordDialog();
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return false;
    path = dialog->selectedFiles().first().toStdString();
    return true;
  }
};

std::atomic<FileChooser*> g_chooser{nullptr};

}  // namespace

std::unique_ptr<QFileDialog> MakeSaveRecordDialog() {
  auto dialog = std::make_unique<QFileDialog>();
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilters({kRecordFilter, kTextFilter});
  // A name typed without a suffix gets the chosen type's (not always "txt"), so that the overwrite
  // question is asked about the file that will really be written.
  dialog->selectNameFilter(kRecordFilter);
  dialog->setDefaultSuffix(QStringLiteral("rec"));
  QFileDialog* raw = dialog.get();
  // The connection has the dialog as both sender and context, so it ends when the dialog is
  // deleted. Choosing the text filter switches the default suffix to "txt", and any other filter
  // switches it back to "rec".
  QObject::connect(raw, &QFileDialog::filterSelected, raw, [raw](const QString& filter) {
    raw->setDefaultSuffix(filter == kTextFilter ? QStringLiteral("txt") : QStringLiteral("rec"));
  });
  return dialog;
}

std::unique_ptr<QFileDialog> MakeOpenRecordDialog() {
  auto dialog = std::make_unique<QFileDialog>();
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setNameFilter(QStringLiteral("Data Record file(*.rec)"));
  // The file name field starts as the pattern; Open stays disabled until a real file is chosen.
  dialog->selectFile(QStringLiteral("*.rec"));
  return dialog;
}

// Storing nullptr makes GetFileChooser return the Qt chooser again.
void SetFileChooser(FileChooser* chooser) { g_chooser.store(chooser); }

FileChooser& GetFileChooser() {
  static QtFileChooser qtChooser;
  FileChooser* chooser = g_chooser.load();
  return chooser ? *chooser : qtChooser;
}

bool ScriptedFileChooser::ChooseSaveFile(SaveChoice& choice) {
  // The request is counted before the queue is checked, so a cancelled answer still counts.
  ++saveRequests_;
  if (saves_.empty()) return false;
  choice = saves_.front();
  saves_.pop_front();
  return true;
}

bool ScriptedFileChooser::ChooseOpenFile(std::string& path) {
  ++openRequests_;
  if (opens_.empty()) return false;
  path = opens_.front();
  opens_.pop_front();
  return true;
}

}  // namespace vq
