// Save to File, Open File and Empty Item through the frame's menu, with scripted file choices.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

#include "app/qt/list_message.h"
#include "app/qt/main_dialog.h"
#include "app/qt/main_frame.h"
#include "tests/support/app_fixture.h"

namespace vq::test {
namespace {

// Each test gets a fresh frame and an empty temporary folder; the file choices are answered from
// queues filled with QueueSave and QueueOpen before the command runs.
class RecordCommandsTest : public AppQtTest {
 protected:
  void SetUp() override {
    AppQtTest::SetUp();
    // Without the folder every path below would point nowhere, so the test stops before a frame is
    // built.
    ASSERT_TRUE(dir_.isValid());
    frame_ = std::make_unique<CMainFrame>();
    frame_->show();
  }
  void TearDown() override {
    frame_.reset();
    AppQtTest::TearDown();
  }

  // Runs a menu command by its id string: "3" is Save to File, "32774" Open File and "4" Empty
  // Item.
  void Trigger(const char* id) { frame_->Command(id)->trigger(); }
  std::string PathOf(const char* name) const { return dir_.filePath(name).toStdString(); }
  // Counts the rows the monitor list holds now; after OnTimer that is the records on the shown
  // page.
  int Rows() const { return frame_->MainDialog()->List()->rowCount(); }

  QTemporaryDir dir_;
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(RecordCommandsTest, SaveEmptyOpenRestoresTheMonitor) {
  AppendRecords(3);
  frame_->MainDialog()->OnTimer();
  ASSERT_EQ(Rows(), 3);

  // The two answers are used in order by the two saves below: the first as a record file, the
  // second as a text listing.
  chooser_.QueueSave(PathOf("trace"), RecordFileType::kRecord);
  chooser_.QueueSave(PathOf("listing"), RecordFileType::kText);
  Trigger("3");
  Trigger("3");
  EXPECT_TRUE(boxes_->Calls().empty());
  // A 28-byte header and 276 bytes per record: 28 + 3 * 276 = 856 bytes; the save adds the ".rec"
  // suffix to the name "trace".
  EXPECT_EQ(QFile(dir_.filePath("trace.rec")).size(), 28 + 3 * 276);
  EXPECT_TRUE(QFile::exists(dir_.filePath("listing.txt")));

  Trigger("4");
  EXPECT_EQ(g_TraceCount.load(), 0);
  EXPECT_EQ(g_TraceSequence.load(), 1);
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(frame_->MainDialog()->ScrollMaximum(), 0);
  // A new run after Empty Item shows its records even when there are as many as before.
  AppendRecords(3);
  frame_->MainDialog()->OnTimer();
  EXPECT_EQ(Rows(), 3);
  EXPECT_EQ(frame_->MainDialog()->List()->item(0, 0)->text(), "1");
  // Emptied again, so after the open the ring holds only what the file brought back.
  Trigger("4");

  chooser_.QueueOpen(PathOf("trace.rec"));
  // After the open the page starts at the oldest record, not the newest, and the scroll range
  // reaches the record count, 3.
  Trigger("32774");
  EXPECT_TRUE(boxes_->Calls().empty());
  EXPECT_EQ(g_TraceCount.load(), 3);
  EXPECT_EQ(g_TraceTopRow.load(), 0);
  ASSERT_EQ(Rows(), 3);
  EXPECT_EQ(frame_->MainDialog()->List()->item(2, 0)->text(), "3");
  EXPECT_EQ(frame_->MainDialog()->ScrollMaximum(), 3);
  EXPECT_EQ(frame_->MainDialog()->ScrollPositionValue(), 0);
}

TEST_F(RecordCommandsTest, FailuresShowTheirMessagesAndKeepTheRing) {
  struct Case {
    const char* what;
    std::function<void()> act;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"save with nothing recorded", [this] {
         // Empties the ring the loop filled, so the save finds nothing to write.
         ResetTrace();
         Trigger("3");
       }, "None of items !"},
      {"save .rec into a missing folder", [this] {
         // The "missing" subfolder does not exist in the temporary folder, so the file cannot be
         // created.
         chooser_.QueueSave(PathOf("missing/trace"), RecordFileType::kRecord);
         Trigger("3");
       }, "Save data record file error!"},
      {"save .txt into a missing folder", [this] {
         chooser_.QueueSave(PathOf("missing/trace"), RecordFileType::kText);
         Trigger("3");
       }, "Save Txt  file error!"},
      {"open a missing file", [this] {
         chooser_.QueueOpen(PathOf("nothing.rec"));
         Trigger("32774");
       }, "Fail to open the File."},
      {"open a file of another kind", [this] {
         QFile file(dir_.filePath("other.rec"));
         EXPECT_TRUE(file.open(QIODevice::WriteOnly));
         // Content that is not a record file, to reach the format check.
         file.write(QByteArray(64, '\x11'));
         file.close();
         chooser_.QueueOpen(PathOf("other.rec"));
         Trigger("32774");
       }, "File Format is error"},
  };
  // Each case starts from four records and an empty box log, so it must show exactly one box.
  for (const Case& c : cases) {
    ResetTrace();
    AppendRecords(4);
    boxes_->Clear();
    c.act();
    const auto calls = boxes_->Calls();
    ASSERT_EQ(calls.size(), 1u) << c.what;
    EXPECT_EQ(calls[0].text, c.message) << c.what;
    EXPECT_EQ(calls[0].flags, unsigned{kMbOk}) << c.what;  // plain boxes
    // Only the open cases check the count: rfind with position 0 tests the prefix "open".
    if (std::string(c.what).rfind("open", 0) == 0) {
      EXPECT_EQ(g_TraceCount.load(), 4) << c.what;
    }
  }
}

// With nothing queued the chooser cancels, so each command shows its dialog once and then stops.
TEST_F(RecordCommandsTest, CancelledChoicesAndRunningWorkerChangeNothing) {
  AppendRecords(2);
  Trigger("3");      // cancelled save
  Trigger("32774");  // cancelled open
  EXPECT_EQ(chooser_.SaveRequests(), 1);
  EXPECT_EQ(chooser_.OpenRequests(), 1);
  EXPECT_TRUE(boxes_->Calls().empty());
  EXPECT_EQ(g_TraceCount.load(), 2);

  // While a worker appends, the commands do nothing even when reached.
  g_ProtocolRunning.store(1);
  // Called directly, past the menu's enabling, so the handlers themselves must check
  // g_ProtocolRunning; the unchanged request counts show no dialog was opened.
  frame_->OnSaveRecords();
  frame_->OnOpenRecords();
  frame_->OnEmptyRecords();
  // Cleared so that later steps and the teardown do not see a running worker.
  g_ProtocolRunning.store(0);
  EXPECT_EQ(chooser_.SaveRequests(), 1);
  EXPECT_EQ(chooser_.OpenRequests(), 1);
  EXPECT_EQ(g_TraceCount.load(), 2);
}

TEST(RecordFileDialogsTest, OfferTheRecordTypes) {
  EnsureQApplication();
  const std::unique_ptr<QFileDialog> save = MakeSaveRecordDialog();
  EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(save->nameFilters(), (QStringList{"Record file(*.rec)", "Text file(*.txt)"}));
  EXPECT_EQ(save->selectedNameFilter(), "Record file(*.rec)");
  EXPECT_FALSE(save->testOption(QFileDialog::DontConfirmOverwrite));  // asks before overwriting
  // A name typed without a suffix gets the chosen type's.
  EXPECT_EQ(save->defaultSuffix(), "rec");
  // Emitting the signal stands for the user picking a filter; the dialog must answer by changing
  // its default suffix.
  emit save->filterSelected(QStringLiteral("Text file(*.txt)"));
  EXPECT_EQ(save->defaultSuffix(), "txt");
  emit save->filterSelected(QStringLiteral("Record file(*.rec)"));
  EXPECT_EQ(save->defaultSuffix(), "rec");

  const std::unique_ptr<QFileDialog> open = MakeOpenRecordDialog();
  EXPECT_EQ(open->acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(open->nameFilters(), QStringList{"Data Record file(*.rec)"});
  // The file name field starts as "*.rec".
  ASSERT_EQ(open->selectedFiles().size(), 1);
  EXPECT_TRUE(open->selectedFiles().first().endsWith("/*.rec"))
      << open->selectedFiles().first().toStdString();
}

}  // namespace
}  // namespace vq::test
