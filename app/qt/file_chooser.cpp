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
    QFileDialog dialog;
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({kRecordFilter, kTextFilter});
    // A name typed without a suffix gets the chosen type's, so that the overwrite question is
    // asked about the file that will really be written.
    dialog.selectNameFilter(kRecordFilter);
    dialog.setDefaultSuffix(QStringLiteral("rec"));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
      dialog.setDefaultSuffix(f == kTextFilter ? QStringLiteral("txt") : QStringLiteral("rec"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    choice.path = dialog.selectedFiles().first().toStdString();
    choice.type = dialog.selectedNameFilter() == kTextFilter ? RecordFileType::kText
                                                             : RecordFileType::kRecord;
    return true;
  }

  bool ChooseOpenFile(std::string& path) override {
    QFileDialog dialog;
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Data Record file(*.rec)"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    path = dialog.selectedFiles().first().toStdString();
    return true;
  }
};

std::atomic<FileChooser*> g_chooser{nullptr};

}  // namespace

void SetFileChooser(FileChooser* chooser) { g_chooser.store(chooser); }

FileChooser& GetFileChooser() {
  static QtFileChooser qtChooser;
  FileChooser* chooser = g_chooser.load();
  return chooser ? *chooser : qtChooser;
}

bool ScriptedFileChooser::ChooseSaveFile(SaveChoice& choice) {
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
