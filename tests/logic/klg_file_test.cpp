/*
 * Exercises the .klg capture file at two levels: the free functions that build, save and load
 * images, and the logic analyser's SaveTo and LoadFrom, which add the extension and report
 * failures in message boxes. Each test works inside its own temporary folder, writes either a
 * serialized image or raw bytes, and reads them back. A message-box recorder captures the dialogs,
 * so a test can check both the text shown and that a refused file left the analyser's capture and
 * settings as they were.
 */
#include "logic/klg_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "logic/capture_buffer.h"
#include "logic/logic_analyser.h"
#include "platform/message_box.h"
#include "tests/support/open_watch.h"

namespace vq {
namespace {

// A unique folder made by mkdtemp for one test, removed with its contents when the object is
// destroyed; File("") yields the folder path itself, which the tests use as a path that is a
// directory.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/klg_test_XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Built with the same serializer the saver uses, so the header offsets patched in the cases below
// match real files.
std::vector<uint8_t> Image(KlgHeader h, const std::vector<uint32_t>& stamps) {
  std::vector<uint8_t> image = SerializeKlg(h, stamps.data(), static_cast<int>(stamps.size()));
  return image;
}

// Writes v little-endian at offset; at() throws instead of writing past a short image.
void SetLe32(std::vector<uint8_t>& image, size_t offset, uint32_t v) {
  for (size_t k = 0; k < 4; ++k) image.at(offset + k) = static_cast<uint8_t>(v >> (8 * k));
}

TEST(KlgFile, ExtensionIsAddedOnlyWhenNeitherSpellingIsThere) {
  EXPECT_EQ(KlgFilePath("trace"), "trace.klg");
  EXPECT_EQ(KlgFilePath("a.KLG"), "a.KLG");
  EXPECT_EQ(KlgFilePath("x.klg.old"), "x.klg.old");
  EXPECT_EQ(KlgFilePath("dir.klg/wave"), "dir.klg/wave");
  // Only the exact spellings ".klg" and ".KLG" count as an extension, so a mixed-case one still
  // gets ".klg" appended.
  EXPECT_EQ(KlgFilePath("a.Klg"), "a.Klg.klg");
}

TEST(KlgFile, AFullCaptureRoundTripsWhole) {
  TempDir dir;
  std::vector<uint32_t> stamps(kLogicCapacity);
  // Starting near the top of the 32-bit counter makes stamps wrap to small values once i * 61
  // passes 0xFFFF, from i = 1075, showing stamps are kept as raw words with no ordering check.
  for (size_t i = 0; i < stamps.size(); ++i) stamps[i] = static_cast<uint32_t>(0xFFFF0000u + i * 61u);
  KlgHeader h;
  h.timeScaleIndex = 8;
  h.baudIndex = 6;
  h.dataFormat = 3;
  const std::string path = dir.File("full.klg");
  ASSERT_EQ(SaveKlgFile(path, h, stamps.data(), kLogicCapacity), KlgResult::kOk);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // A 20-byte header then 4 bytes per stamp, so 3 stamps make the 32 bytes checked in the symlink
  // test.
  EXPECT_EQ(info.st_size, 20 + 4 * kLogicCapacity);
  KlgFile file;
  ASSERT_EQ(LoadKlgFile(path, file), KlgResult::kOk);
  EXPECT_EQ(file.header.count, kLogicCapacity);
  EXPECT_EQ(file.header.timeScaleIndex, 8);
  EXPECT_EQ(file.header.baudIndex, 6);
  EXPECT_EQ(file.header.dataFormat, 3);
  EXPECT_EQ(file.stamps, stamps);

  // Through the analyser: a full capture saved is loaded back whole, not cut to a tenth.
  LogicAnalyser saver;
  saver.Capture().Assign(stamps.data(), kLogicCapacity);
  ASSERT_TRUE(saver.SaveTo(dir.File("again")));
  LogicAnalyser loader;
  ASSERT_TRUE(loader.LoadFrom(dir.File("again.klg")));
  ASSERT_EQ(loader.Count(), kLogicCapacity);
  EXPECT_EQ(loader.Capture().Stamps()[kLogicCapacity - 1], stamps.back());
}

TEST(KlgFile, SaveReplacesThroughASymlinkAndKeepsPermissions) {
  TempDir dir;
  const std::string real = dir.File("real.klg");
  const std::string link = dir.File("link.klg");
  WriteBytes(real, {1, 2, 3});
  ::chmod(real.c_str(), 0640);
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  const uint32_t stamps[] = {1, 2, 3};
  ASSERT_EQ(SaveKlgFile(link, KlgHeader{}, stamps, 3), KlgResult::kOk);
  struct stat info {};
  // lstat checks the link itself is still a link, while stat then reads the target it points at.
  ASSERT_EQ(::lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(::stat(real.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 32);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // A directory cannot be saved over; nothing is left behind.
  EXPECT_NE(SaveKlgFile(dir.File(""), KlgHeader{}, stamps, 3), KlgResult::kOk);
}

struct BadFileCase {
  const char* name;
  std::vector<uint8_t> image;
  KlgResult result;
  int loadedCount;  // for kOk
};

std::vector<BadFileCase> BadFiles() {
  const std::vector<uint32_t> five = {10, 20, 30, 40, 50};
  KlgHeader h;
  h.timeScaleIndex = 2;
  h.baudIndex = 5;
  h.dataFormat = 1;
  std::vector<BadFileCase> cases;
  std::vector<uint8_t> good = Image(h, five);

  cases.push_back({"short_header", std::vector<uint8_t>(good.begin(), good.begin() + 19),
                   KlgResult::kBadFormat, 0});
  // The good image with one header field (at `offset`) changed.
  auto with = [&good](size_t offset, uint32_t value) {
    std::vector<uint8_t> image = good;
    SetLe32(image, offset, value);
    return image;
  };
  // Header words are at 0 (magic), 4 (count), 8 (time scale index), 12 (baud index) and 16 (data
  // format); each case patches one of them.
  cases.push_back({"wrong_magic", with(0, 0xEE00EE02), KlgResult::kBadFormat, 0});
  cases.push_back({"baud_index_7", with(12, 7), KlgResult::kBadFormat, 0});
  cases.push_back({"format_4", with(16, 4), KlgResult::kBadFormat, 0});
  cases.push_back({"time_scale_9", with(8, 9), KlgResult::kBadFormat, 0});
  cases.push_back({"negative_count", with(4, 0xFFFFFFFFu), KlgResult::kBadFormat, 0});
  // A count larger than the stamps present loads only the 5 stamps the file carries, and a smaller
  // count loads just that many, so the count is clamped rather than refused.
  cases.push_back({"count_beyond_the_file", with(4, 250000), KlgResult::kOk, 5});
  cases.push_back({"count_below_the_file", with(4, 3), KlgResult::kOk, 3});
  std::vector<uint8_t> ragged = good;
  ragged.push_back(0xAA);  // a stray byte after the stamps
  cases.push_back({"stray_tail_byte", ragged, KlgResult::kOk, 5});
  cases.push_back({"header_only", Image(h, {}), KlgResult::kOk, 0});
  return cases;
}

class KlgBadFiles : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(KlgBadFiles, HeaderIsCheckedBeforeAnythingChanges) {
  const BadFileCase& c = GetParam();
  TempDir dir;
  ScopedMessageBoxRecorder boxes;

  // The analyser holds a capture of its own with its own choices.
  LogicAnalyser analyser;
  const uint32_t held[] = {100, 200, 300, 400};
  analyser.Capture().Assign(held, 4);
  analyser.SetBaudIndex(0);
  analyser.SetDataFormat(2);
  analyser.SetTimeScaleIndex(7);

  const std::string path = dir.File("case.klg");
  WriteBytes(path, c.image);
  const bool loaded = analyser.LoadFrom(path);
  if (c.result == KlgResult::kOk) {
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(boxes->Calls().empty());
    EXPECT_EQ(analyser.Count(), c.loadedCount);
    for (int i = 0; i < c.loadedCount; ++i) EXPECT_EQ(analyser.Capture().Stamps()[i], 10u * (i + 1));
    EXPECT_EQ(analyser.BaudIndex(), 5);
    EXPECT_EQ(analyser.DataFormat(), 1);
    EXPECT_EQ(analyser.TimeScaleIndex(), 2);
    // Baud index 5 gives 12800 baud, and the frame time follows as 11000000 / 12800 = 859 after
    // integer division.
    EXPECT_EQ(analyser.Timing().baud, 12800);
    EXPECT_EQ(analyser.Timing().frameTime, 11000000 / 12800);
  } else {
    EXPECT_FALSE(loaded);
    ASSERT_EQ(boxes->Calls().size(), 1u);
    // Compared exactly, including the full-width exclamation mark the analyser uses.
    EXPECT_EQ(boxes->Calls()[0].text, "the File Format is Error！");
    EXPECT_EQ(boxes->Calls()[0].flags, kMbOk);
    EXPECT_EQ(analyser.Count(), 4);
    EXPECT_EQ(analyser.Capture().Stamps()[3], 400u);
    EXPECT_EQ(analyser.BaudIndex(), 0);
    EXPECT_EQ(analyser.DataFormat(), 2);
    EXPECT_EQ(analyser.TimeScaleIndex(), 7);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, KlgBadFiles, ::testing::ValuesIn(BadFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KlgFile, ANonRegularOrMissingFileCannotBeOpened) {
  TempDir dir;
  ScopedMessageBoxRecorder boxes;
  LogicAnalyser analyser;
  const std::string fifo = dir.File("fifo.klg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading blocks until a writer appears, so the watch proves each path is
  // refused by its type before any open is attempted.
  test::OpenWatch watch({dir.File(""), fifo});
  ASSERT_TRUE(watch.Ok());
  EXPECT_FALSE(analyser.LoadFrom(dir.File("missing.klg")));
  EXPECT_FALSE(analyser.LoadFrom(dir.File("")));  // a folder
  EXPECT_FALSE(analyser.LoadFrom(fifo));          // refused before it is opened: no waiting for a writer
  EXPECT_FALSE(watch.Opened()) << "a path that is no regular file was opened";
  ASSERT_EQ(boxes->Calls().size(), 3u);
  for (const auto& call : boxes->Calls()) EXPECT_EQ(call.text, "The file can not be openned！");
}

TEST(KlgFile, SaveAddsTheExtensionAndAnEmptyCaptureIsAHeaderAlone) {
  TempDir dir;
  LogicAnalyser analyser;
  analyser.SetBaudIndex(6);
  ASSERT_TRUE(analyser.SaveTo(dir.File("trace")));
  KlgFile file;
  ASSERT_EQ(LoadKlgFile(dir.File("trace.klg"), file), KlgResult::kOk);
  EXPECT_EQ(file.header.count, 0);
  EXPECT_EQ(file.header.baudIndex, 6);
  // An analyser left unconfigured saves time scale index 1, while the baud index set above is
  // written as given.
  EXPECT_EQ(file.header.timeScaleIndex, 1);
}

}  // namespace
}  // namespace vq
