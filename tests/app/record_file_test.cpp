// The monitor's files: .rec save and open (checked whole before the ring changes), the .txt
// listing, and the paths a save uses.
#include "app/record_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/trace_text.h"
#include "device/frame_layouts.h"
#include "device/trace_ring.h"
#include "tests/support/open_watch.h"

namespace vq {
namespace {

namespace fs = std::filesystem;

// A copy of the whole ring: its six integers and all its records.
struct RingCopy {
  TraceRingState state;
  std::unique_ptr<MessageRecord[]> records{new MessageRecord[kTraceCapacity]};

  void Take() {
    state = LoadTraceState();
    std::memcpy(records.get(), g_TraceRecords, sizeof g_TraceRecords);
  }
  void Put() const {
    std::memcpy(g_TraceRecords, records.get(), sizeof g_TraceRecords);
    StoreTraceState(state);
  }
  // True when the ring still holds exactly this copy.
  bool Matches() const {
    const TraceRingState now = LoadTraceState();
    return now.startIndex == state.startIndex && now.writeIndex == state.writeIndex &&
           now.count == state.count && now.rowsPerPage == state.rowsPerPage &&
           now.topRow == state.topRow && now.sequence == state.sequence &&
           std::memcmp(records.get(), g_TraceRecords, sizeof g_TraceRecords) == 0;
  }
};

bool SameState(const TraceRingState& a, const TraceRingState& b) {
  return a.startIndex == b.startIndex && a.writeIndex == b.writeIndex && a.count == b.count &&
         a.rowsPerPage == b.rowsPerPage && a.topRow == b.topRow && a.sequence == b.sequence;
}

// Saves the ring around every test and works in a fresh temporary folder.
class RecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_.Take();
    ResetTrace();
    char pattern[] = "/tmp/vq_record_file_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    saved_.Put();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  std::set<std::string> FilesInDir() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename());
    return names;
  }

  // Appends a K-line frame whose bytes and time are derived from the record number.
  static void AppendFrame(uint8_t direction = 0) {
    MessageRecord& r = BeginTraceAppend();
    const int32_t n = r.number;
    r.time = static_cast<uint32_t>(n) + 1000u;
    r.direction = direction;
    r.busType = kBusUart;
    r.info = KLineFrameHeader::Make(5, kInitNone).word;
    const uint8_t bytes[] = {0x81, 0x10, 0xF1, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
    std::memcpy(r.data, bytes, sizeof bytes);
    r.fastInitLow = static_cast<uint8_t>(n >> 16);
    CommitTraceAppend();
  }

  // A full ring whose oldest record is numbered `first`, as appends leave it: the state of a full
  // ring about to number `first`, then a ring's worth of frames.
  static void FillFullRing(int32_t first) {
    TraceRingState state;
    state.count = kTraceCapacity;
    state.startIndex = state.writeIndex = (first - 1) % kTraceCapacity;
    state.sequence = first;
    StoreTraceState(state);
    for (int32_t i = 0; i < kTraceCapacity; ++i) AppendFrame();
  }

  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  RingCopy saved_;
  fs::path dir_;
};

std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

TEST_F(RecordFileTest, ThreeRecordsSaveAs856BytesAndOpenExactly) {
  for (int i = 0; i < 3; ++i) AppendFrame(i == 1 ? 1 : 0);
  g_TraceRowsPerPage = 47;
  g_TraceTopRow = 2;
  const TraceRingState before = LoadTraceState();
  std::vector<MessageRecord> records(g_TraceRecords, g_TraceRecords + 3);

  const std::string path = PathOf("trace.rec");
  ASSERT_EQ(SaveRecordFile(path), RecordFileResult::kOk);
  const std::string bytes = ReadAll(path);
  ASSERT_EQ(bytes.size(), 856u);
  EXPECT_EQ(bytes.substr(0, 28), Le32(0xEAA00123) + Le32(0) + Le32(3) + Le32(3) + Le32(47) +
                                     Le32(2) + Le32(4));
  EXPECT_EQ(std::memcmp(bytes.data() + 28, records.data(), 3 * sizeof(MessageRecord)), 0);
  EXPECT_EQ(FilesInDir(), std::set<std::string>{"trace.rec"}) << "no temporary file is left";

  // Something else in the ring, then open the file again.
  ResetTrace();
  for (int i = 0; i < 5; ++i) AppendFrame(1);
  g_TraceRowsPerPage = 10;
  ASSERT_EQ(LoadRecordFile(path), RecordFileResult::kOk);
  TraceRingState expected = before;
  expected.topRow = 0;
  EXPECT_TRUE(SameState(LoadTraceState(), expected));
  EXPECT_EQ(std::memcmp(g_TraceRecords, records.data(), 3 * sizeof(MessageRecord)), 0);
}

TEST_F(RecordFileTest, WrappedRingSavesAndOpensInTheSameDisplayOrder) {
  for (int i = 0; i < kTraceCapacity + 5; ++i) AppendFrame();
  const RingCopy full = [] {
    RingCopy c;
    c.Take();
    return c;
  }();
  ASSERT_EQ(full.state.startIndex, 5);
  ASSERT_EQ(full.state.count, kTraceCapacity);

  const std::string rec = PathOf("wrapped.rec");
  const std::string txt = PathOf("wrapped.txt");
  ASSERT_EQ(SaveRecordFile(rec), RecordFileResult::kOk);
  ASSERT_EQ(SaveTextListing(txt), RecordFileResult::kOk);
  EXPECT_EQ(fs::file_size(rec), 28u + kTraceCapacity * sizeof(MessageRecord));

  ResetTrace();
  AppendFrame();
  ASSERT_EQ(LoadRecordFile(rec), RecordFileResult::kOk);
  EXPECT_TRUE(full.Matches());
  EXPECT_EQ(g_TraceRecords[TraceRowToIndex(0)].number, 6);
  EXPECT_EQ(g_TraceRecords[TraceRowToIndex(kTraceCapacity - 1)].number, kTraceCapacity + 5);

  // The listing runs oldest first too, one "\n"-ended line per record.
  const std::string listing = ReadAll(txt);
  EXPECT_EQ(listing.substr(0, listing.find('\n')), FormatTxtLine(g_TraceRecords[5]));
  EXPECT_EQ(listing.substr(0, 11), "       6   ");
  const size_t lastStart = listing.rfind('\n', listing.size() - 2) + 1;
  EXPECT_EQ(listing.substr(lastStart), FormatTxtLine(g_TraceRecords[4]) + "\n");
  EXPECT_EQ(static_cast<size_t>(std::count(listing.begin(), listing.end(), '\n')),
            static_cast<size_t>(kTraceCapacity));
  EXPECT_EQ(listing.find('\r'), std::string::npos);
}

TEST_F(RecordFileTest, TextListingLinesOfTheMonitor) {
  AppendFrame(0);
  AppendFrame(1);
  const std::string path = PathOf("trace.txt");
  ASSERT_EQ(SaveTextListing(path), RecordFileResult::kOk);
  EXPECT_EQ(ReadAll(path),
            "       1   OUT         1001   UART       5   81 10 F1 01 00 \n"
            "       2    IN         1002   UART       5   81 10 F1 02 00 \n");
  EXPECT_EQ(FilesInDir(), std::set<std::string>{"trace.txt"});
}

struct BadHeader {
  const char* name;
  uint32_t magic;
  int32_t start, write, count, rows, top, sequence;
};

class RecordFileHeaderTest : public RecordFileTest, public ::testing::WithParamInterface<BadHeader> {};

TEST_P(RecordFileHeaderTest, IsRefusedWithTheRingUnchanged) {
  const BadHeader& h = GetParam();
  for (int i = 0; i < 4; ++i) AppendFrame();
  g_TraceRowsPerPage = 47;
  RingCopy before;
  before.Take();

  // The file holds as many records as its count asks for (none for a negative count).
  std::string file = Le32(h.magic) + Le32(h.start) + Le32(h.write) + Le32(h.count) + Le32(h.rows) +
                     Le32(h.top) + Le32(h.sequence);
  if (h.count > 0) file += std::string(static_cast<size_t>(h.count) * sizeof(MessageRecord), '\x5A');
  const std::string path = PathOf("bad.rec");
  WriteAll(path, file);

  EXPECT_EQ(LoadRecordFile(path), RecordFileResult::kFormatError);
  EXPECT_TRUE(before.Matches());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, RecordFileHeaderTest,
    ::testing::Values(BadHeader{"Magic", 0xEAA00124, 0, 3, 3, 40, 0, 4},
                      BadHeader{"MagicByteOrder", 0x2301A0EA, 0, 3, 3, 40, 0, 4},
                      BadHeader{"CountNegative", kRecordFileMagic, 0, 3, -1, 40, 0, 4},
                      BadHeader{"CountAboveRing", kRecordFileMagic, 0, 1, 100001, 40, 0, 4},
                      BadHeader{"StartNegative", kRecordFileMagic, -1, 3, 3, 40, 0, 4},
                      BadHeader{"StartPastRing", kRecordFileMagic, 100000, 3, 3, 40, 0, 4},
                      BadHeader{"WriteNegative", kRecordFileMagic, 0, -1, 3, 40, 0, 4},
                      BadHeader{"WritePastRing", kRecordFileMagic, 0, 100000, 3, 40, 0, 4},
                      BadHeader{"RowsNegative", kRecordFileMagic, 0, 3, 3, -1, 0, 4},
                      BadHeader{"RowsAbove256", kRecordFileMagic, 0, 3, 3, 257, 0, 4},
                      BadHeader{"TopNegative", kRecordFileMagic, 0, 3, 3, 40, -1, 4},
                      BadHeader{"TopPastCount", kRecordFileMagic, 0, 3, 3, 40, 4, 4},
                      BadHeader{"SequenceZero", kRecordFileMagic, 0, 3, 3, 40, 0, 0},
                      BadHeader{"SequenceNegative", kRecordFileMagic, 0, 3, 3, 40, 0, INT32_MIN}),
    [](const auto& info) { return std::string(info.param.name); });

// The bytes of a .rec file with these ring fields and the first `count` records of `records`.
std::string RecFileBytes(const TraceRingState& s, const MessageRecord* records) {
  std::string bytes = Le32(kRecordFileMagic) + Le32(s.startIndex) + Le32(s.writeIndex) +
                      Le32(s.count) + Le32(s.rowsPerPage) + Le32(s.topRow) + Le32(s.sequence);
  bytes.append(reinterpret_cast<const char*>(records), static_cast<size_t>(s.count) * sizeof(MessageRecord));
  return bytes;
}

// A save writes one of two shapes: a ring not yet full, or a full one. Both open, also once the
// numbers have wrapped; a file whose ring fields or numbers disagree with both is refused with
// the ring unchanged.
TEST_F(RecordFileTest, OnlyTheTwoShapesASaveWritesOpen) {
  const std::string path = PathOf("shape.rec");
  for (int i = 0; i < 3; ++i) AppendFrame();
  g_TraceRowsPerPage = 40;
  const RingCopy notFull = [] {
    RingCopy c;
    c.Take();
    return c;
  }();
  // A full ring whose numbers wrap on its way: ten appends before the last number, ten after.
  FillFullRing(kTraceLastNumber - kTraceCapacity + 1 - 10);
  for (int i = 0; i < 20; ++i) AppendFrame();
  ASSERT_EQ(g_TraceSequence.load(), kTraceCapacity + 11);
  const RingCopy wrapped = [] {
    RingCopy c;
    c.Take();
    return c;
  }();

  for (const RingCopy* ring : {&notFull, &wrapped}) {
    ring->Put();
    ASSERT_EQ(SaveRecordFile(path), RecordFileResult::kOk);
    ResetTrace();
    AppendFrame(1);
    ASSERT_EQ(LoadRecordFile(path), RecordFileResult::kOk) << ring->state.count;
    EXPECT_TRUE(ring->Matches()) << ring->state.count;
  }

  struct Crafted {
    const char* name;
    const RingCopy* ring;
    void (*change)(TraceRingState&, MessageRecord*);
  };
  const Crafted crafted[] = {
      // Not full: rows beyond the count would show slots holding old data.
      {"start 5 with count 2", &notFull, [](TraceRingState& s, MessageRecord*) {
         s.count = s.writeIndex = 2;
         s.sequence = 3;
         s.startIndex = 5;
       }},
      // Not full: the next record would overwrite row 0.
      {"write 0 with count 3", &notFull, [](TraceRingState& s, MessageRecord*) { s.writeIndex = 0; }},
      {"sequence not count + 1", &notFull, [](TraceRingState& s, MessageRecord*) { s.sequence = 9; }},
      {"record 2 numbered 7", &notFull, [](TraceRingState&, MessageRecord* r) { r[1].number = 7; }},
      // Full: the start must be the write index, and both follow the sequence.
      {"full, start beside write", &wrapped, [](TraceRingState& s, MessageRecord*) { s.startIndex += 1; }},
      {"full, both indices off the sequence", &wrapped,
       [](TraceRingState& s, MessageRecord*) { s.startIndex = s.writeIndex = 0; }},
      {"full, sequence one on", &wrapped, [](TraceRingState& s, MessageRecord*) { s.sequence += 1; }},
      {"full, one number out of order", &wrapped,
       [](TraceRingState& s, MessageRecord* r) { r[TraceRowToIndex(s.startIndex, 500)].number += 1; }},
      {"full, sequence within the capacity", &wrapped, [](TraceRingState& s, MessageRecord* r) {
         s.sequence = kTraceCapacity;
         s.startIndex = s.writeIndex = kTraceCapacity - 1;
         for (int32_t i = 0; i < kTraceCapacity; ++i) r[i].number = i + 1;
       }},
  };
  for (const Crafted& c : crafted) {
    TraceRingState state = c.ring->state;
    std::vector<MessageRecord> records(c.ring->records.get(), c.ring->records.get() + state.count);
    c.change(state, records.data());
    WriteAll(path, RecFileBytes(state, records.data()));
    ResetTrace();
    AppendFrame(1);
    RingCopy before;
    before.Take();
    EXPECT_EQ(LoadRecordFile(path), RecordFileResult::kFormatError) << c.name;
    EXPECT_TRUE(before.Matches()) << c.name;
  }
}

// An earlier version counted the numbers on past kTraceLastNumber towards the top of int32 and
// saved them so. Such a file is a full ring all the same: it opens, new records wrap its numbers,
// and the save of that ring opens again.
TEST_F(RecordFileTest, AFullRingNumberedUpToTheTopOfInt32OpensAndItsNextSaveToo) {
  TraceRingState old;
  old.count = kTraceCapacity;
  old.rowsPerPage = 40;
  old.sequence = INT32_MAX;  // the newest record is INT32_MAX - 1, the oldest below kTraceLastNumber
  old.startIndex = old.writeIndex = (old.sequence - 1) % kTraceCapacity;
  std::vector<MessageRecord> records(kTraceCapacity);
  for (int32_t row = 0; row < kTraceCapacity; ++row) {
    records[static_cast<size_t>(TraceRowToIndex(old.startIndex, row))].number = old.sequence - kTraceCapacity + row;
  }
  const std::string path = PathOf("old.rec");
  WriteAll(path, RecFileBytes(old, records.data()));
  ASSERT_EQ(LoadRecordFile(path), RecordFileResult::kOk);
  EXPECT_TRUE(SameState(LoadTraceState(), old));

  for (int i = 0; i < 3; ++i) AppendFrame();  // INT32_MAX, then the numbers start again
  ASSERT_EQ(g_TraceSequence.load(), NextTraceNumber(NextTraceNumber(NextTraceNumber(INT32_MAX))));
  RingCopy appended;
  appended.Take();
  ASSERT_EQ(SaveRecordFile(path), RecordFileResult::kOk);
  ResetTrace();
  ASSERT_EQ(LoadRecordFile(path), RecordFileResult::kOk);
  EXPECT_TRUE(appended.Matches());
}

TEST_F(RecordFileTest, TruncatedOrMissingFilesAreRefusedWithTheRingUnchanged) {
  for (int i = 0; i < 3; ++i) AppendFrame();
  const std::string good = PathOf("good.rec");
  ASSERT_EQ(SaveRecordFile(good), RecordFileResult::kOk);
  const std::string bytes = ReadAll(good);
  ResetTrace();
  AppendFrame(1);
  RingCopy before;
  before.Take();

  const std::string cut = PathOf("cut.rec");
  for (size_t length : {size_t{0}, size_t{3}, size_t{27}, size_t{28}, size_t{28 + 276},
                        bytes.size() - 1}) {
    WriteAll(cut, bytes.substr(0, length));
    EXPECT_EQ(LoadRecordFile(cut), RecordFileResult::kFormatError) << length << " bytes";
    EXPECT_TRUE(before.Matches()) << length << " bytes";
  }
  EXPECT_EQ(LoadRecordFile(PathOf("missing.rec")), RecordFileResult::kOpenFailed);
  EXPECT_TRUE(before.Matches());

  // Bytes after the records do no harm; an empty ring is a valid file too.
  WriteAll(cut, bytes + "trailing");
  EXPECT_EQ(LoadRecordFile(cut), RecordFileResult::kOk);
  EXPECT_EQ(g_TraceCount.load(), 3);
  WriteAll(cut, Le32(kRecordFileMagic) + Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(1));
  EXPECT_EQ(LoadRecordFile(cut), RecordFileResult::kOk);
  EXPECT_EQ(g_TraceCount.load(), 0);
}

TEST_F(RecordFileTest, FailedSavesLeaveNoFileAndTheOldTargetUntouched) {
  for (int i = 0; i < 100; ++i) AppendFrame();

  // A folder that does not exist.
  EXPECT_NE(SaveRecordFile(PathOf("missing/trace.rec")), RecordFileResult::kOk);
  EXPECT_NE(SaveTextListing(PathOf("missing/trace.txt")), RecordFileResult::kOk);
  EXPECT_TRUE(FilesInDir().empty());

  // A target that cannot be replaced (a folder of that name) is refused.
  fs::create_directory(PathOf("taken.rec"));
  EXPECT_NE(SaveRecordFile(PathOf("taken.rec")), RecordFileResult::kOk);
  EXPECT_EQ(FilesInDir(), std::set<std::string>{"taken.rec"});
  EXPECT_TRUE(fs::is_empty(PathOf("taken.rec")));
  fs::remove(PathOf("taken.rec"));

  // A write that fails part-way (the file size limit stops it after 4 KiB).
  const std::string target = PathOf("trace.rec");
  const std::string listing = PathOf("trace.txt");
  WriteAll(target, "old contents");
  WriteAll(listing, "old listing");
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const RecordFileResult rec = SaveRecordFile(target);
  const RecordFileResult txt = SaveTextListing(listing);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(rec, RecordFileResult::kWriteFailed);
  EXPECT_EQ(txt, RecordFileResult::kWriteFailed);
  EXPECT_EQ(ReadAll(target), "old contents");
  EXPECT_EQ(ReadAll(listing), "old listing");
  EXPECT_EQ(FilesInDir(), (std::set<std::string>{"trace.rec", "trace.txt"}));

  // Without the limit the same save replaces the old file.
  EXPECT_EQ(SaveRecordFile(target), RecordFileResult::kOk);
  EXPECT_EQ(fs::file_size(target), 28u + 100 * sizeof(MessageRecord));
}

// What a save may replace: it writes the file a symbolic link names (the link stays), keeps the
// target's permission bits, and refuses a target the user may not write or that is no regular
// file, leaving it as it was.
TEST_F(RecordFileTest, SaveWritesThroughALinkKeepsTheModeAndRefusesWhatItMayNotWrite) {
  for (int i = 0; i < 3; ++i) AppendFrame();
  const size_t recBytes = 28u + 3 * sizeof(MessageRecord);
  fs::create_directory(PathOf("real"));
  const std::string real = PathOf("real/trace.rec");
  WriteAll(real, "old contents");
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  fs::create_symlink("real/trace.rec", PathOf("link.rec"));  // relative to the link's folder

  for (auto save : {SaveRecordFile, SaveTextListing}) {
    ASSERT_EQ(save(PathOf("link.rec")), RecordFileResult::kOk);
    EXPECT_TRUE(fs::is_symlink(PathOf("link.rec")));
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(FilesInDir(), (std::set<std::string>{"link.rec", "real"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(PathOf("real")), fs::directory_iterator()), 1);
  }
  EXPECT_NE(ReadAll(real).find("81 10 F1"), std::string::npos) << "the listing went to the real file";
  // A link that names no file yet creates the file it names.
  fs::create_symlink("real/new.rec", PathOf("ahead.rec"));
  ASSERT_EQ(SaveRecordFile(PathOf("ahead.rec")), RecordFileResult::kOk);
  EXPECT_TRUE(fs::is_symlink(PathOf("ahead.rec")));
  EXPECT_EQ(fs::file_size(PathOf("real/new.rec")), recBytes);
  // A loop of links is refused.
  fs::create_symlink("loop-b.rec", PathOf("loop-a.rec"));
  fs::create_symlink("loop-a.rec", PathOf("loop-b.rec"));
  EXPECT_NE(SaveRecordFile(PathOf("loop-a.rec")), RecordFileResult::kOk);

  // A read-only target: refused, same contents, same inode, same mode.
  const std::string locked = PathOf("locked.rec");
  WriteAll(locked, "keep me");
  ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
  struct stat before {};
  ASSERT_EQ(::stat(locked.c_str(), &before), 0);
  EXPECT_EQ(SaveRecordFile(locked), RecordFileResult::kOpenFailed);
  EXPECT_EQ(SaveTextListing(locked), RecordFileResult::kOpenFailed);
  EXPECT_EQ(SaveRecordFile(PathOf("link-to-locked.rec")), RecordFileResult::kOk);  // a new name
  fs::remove(PathOf("link-to-locked.rec"));
  fs::create_symlink("locked.rec", PathOf("link-to-locked.rec"));
  EXPECT_EQ(SaveRecordFile(PathOf("link-to-locked.rec")), RecordFileResult::kOpenFailed);
  struct stat after {};
  ASSERT_EQ(::stat(locked.c_str(), &after), 0);
  EXPECT_EQ(ReadAll(locked), "keep me");
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);

  // A FIFO is no file to replace.
  const std::string fifo = PathOf("pipe.rec");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  EXPECT_EQ(SaveRecordFile(fifo), RecordFileResult::kOpenFailed);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(FilesInDir(), (std::set<std::string>{"ahead.rec", "link.rec", "link-to-locked.rec",
                                                 "locked.rec", "loop-a.rec", "loop-b.rec",
                                                 "pipe.rec", "real"}));
}

// Open File reads regular files only: a FIFO (whose open would wait for a writer), a folder or a
// device is refused at once with the format error and the ring unchanged.
TEST_F(RecordFileTest, OpenRefusesAnythingButARegularFileAtOnce) {
  for (int i = 0; i < 3; ++i) AppendFrame();
  const std::string good = PathOf("good.rec");
  ASSERT_EQ(SaveRecordFile(good), RecordFileResult::kOk);
  AppendFrame(1);
  RingCopy before;
  before.Take();

  const std::string fifo = PathOf("pipe.rec");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  fs::create_symlink("good.rec", PathOf("link.rec"));
  struct Case {
    std::string path;
    RecordFileResult result;
  } cases[] = {{fifo, RecordFileResult::kFormatError},
               {dir_.string(), RecordFileResult::kFormatError},
               {"/dev/null", RecordFileResult::kFormatError},
               {"/dev/zero", RecordFileResult::kFormatError}};
  // (Devices are shared with every other process, so only the private paths can be watched.)
  test::OpenWatch watch({fifo, dir_.string()});
  ASSERT_TRUE(watch.Ok());
  for (const Case& c : cases) {
    // Run where a hang cannot stop the test: a writer that opens the FIFO lets a blocked open go.
    auto load = std::async(std::launch::async, [&] { return LoadRecordFile(c.path); });
    if (load.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << c.path << " blocked the open";
      const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (unblock >= 0) ::close(unblock);
    }
    EXPECT_EQ(load.get(), c.result) << c.path;
    EXPECT_TRUE(before.Matches()) << c.path;
    EXPECT_FALSE(watch.Opened()) << c.path << " was opened";
  }
  // A link to a regular file is followed as before.
  EXPECT_EQ(LoadRecordFile(PathOf("link.rec")), RecordFileResult::kOk);
  EXPECT_EQ(g_TraceCount.load(), 3);
}

TEST(RecordFilePath, AddsTheExtensionUnlessThePathHoldsItAnywhere) {
  struct Case {
    const char* chosen;
    bool text;
    const char* path;
  } cases[] = {
      {"trace", false, "trace.rec"},         {"old.rec.bak", false, "old.rec.bak"},
      {"/data/RUN.REC", false, "/data/RUN.REC"}, {"notes.txt", false, "notes.txt.rec"},
      {"x.Rec", false, "x.Rec.rec"},         {"trace", true, "trace.txt"},
      {"LOG.TXT", true, "LOG.TXT"},          {"a.txt.old", true, "a.txt.old"},
      {"a.rec", true, "a.rec.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(RecordFilePath(c.chosen, c.text), c.path) << c.chosen;
}

}  // namespace
}  // namespace vq
