// The .sim codec: the bytes a save writes, a file read back whole, every bad file refused with
// the table and parameters untouched, the extension rule, and the default file the build makes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "simulator/sim_file.h"
#include "tests/support/open_watch.h"

namespace vq::test {
namespace {

using Bytes = std::vector<uint8_t>;

class SimFileTest : public ::testing::Test {
 protected:
  // Items and parameters are zeroed before the defaults load, so fields outside the defaults start
  // at 0 in every test.
  void SetUp() override {
    char pattern[] = "/tmp/sim_file_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::memset(g_EcuSimItems, 0, sizeof g_EcuSimItems);
    std::memset(&g_EcuSimParams, 0, sizeof g_EcuSimParams);
    LoadObd2DefaultParams();
    g_EcuSimItemCount = 0;
  }
  // Removes the temporary folder with everything a test wrote into it.
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  static Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // An item answering 01 0C with 41 0C 1A F8.
  static EcuSimItem Item(uint8_t pid) {
    // SetNewItemValues sets every field a new item gets, then only the request, ACK, Message 1 and
    // count are overwritten.
    EcuSimItem item{};
    SetNewItemValues(item);
    item.requestLength = 2;
    item.request[0] = 0x01;
    item.request[1] = pid;
    item.ackLength = 2;
    item.ack[0] = 0x41;
    item.ack[1] = pid;
    item.message1Length = 2;
    item.message1[0] = 0x1A;
    item.message1[1] = 0xF8;
    item.messageCount = 1;
    return item;
  }

  std::string dir_;
};

TEST_F(SimFileTest, SaveWritesTheHeaderBytesOfTheDefaults) {
  ASSERT_EQ(SaveSimFile(Path("empty.sim"), 0), SimFileError::kNone);
  const Bytes bytes = ReadAll(Path("empty.sim"));
  // A file is a 140-byte header plus 808 bytes per item; with no items only the header is written.
  ASSERT_EQ(bytes.size(), 140u);  // 0 items
  // Checks three fixed spans of the header bytes that the defaults produce.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0x00, 0x18, 0x90, 0xEA}));
  EXPECT_EQ(Bytes(bytes.begin() + 20, bytes.begin() + 24), (Bytes{0xF1, 0x6A, 0x68, 0x00}));
  EXPECT_EQ(Bytes(bytes.begin() + 25, bytes.begin() + 28), (Bytes{0x48, 0x10, 0x6B}));
}

TEST_F(SimFileTest, AZeroItemFileEmptiesTheTable) {
  ASSERT_EQ(SaveSimFile(Path("empty.sim"), 0), SimFileError::kNone);
  g_EcuSimItems[0] = Item(0x0C);
  g_EcuSimItemCount = 1;
  int32_t bus = -1;
  // Loading a file of zero items empties a table that held one and reports the saved bus, 0.
  ASSERT_TRUE(LoadSimFile(Path("empty.sim"), &bus));
  EXPECT_EQ(g_EcuSimItemCount.load(), 0);
  EXPECT_EQ(bus, 0);
}

TEST_F(SimFileTest, RoundTripKeepsBusParametersAndItemsInOrder) {
  g_EcuSimItems[0] = Item(0x0D);
  g_EcuSimItems[1] = Item(0x0C);  // stored order is kept, not sorted
  g_EcuSimItemCount = 2;
  g_EcuSimParams.j1850Pwm = 1;
  g_EcuSimParams.reserved120[3] = 0x5A;  // reserved bytes travel as they are
  const EcuSimParams saved = g_EcuSimParams;
  ASSERT_EQ(SaveSimFile(Path("pwm.sim"), kBusJ1850Pwm), SimFileError::kNone);
  // 140 + 2 × 808 = 1756 bytes.
  EXPECT_EQ(ReadAll(Path("pwm.sim")).size(), 140u + 2 * 808u);

  // Wipes items and restores defaults so the comparisons below can only pass if the values came
  // from the file.
  std::memset(g_EcuSimItems, 0, sizeof g_EcuSimItems);
  LoadObd2DefaultParams();
  g_EcuSimItemCount = 0;
  int32_t bus = -1;
  ASSERT_TRUE(LoadSimFile(Path("pwm.sim"), &bus));
  EXPECT_EQ(bus, kBusJ1850Pwm);
  EXPECT_EQ(std::memcmp(&g_EcuSimParams, &saved, sizeof saved), 0);
  ASSERT_EQ(g_EcuSimItemCount.load(), 2);
  EXPECT_EQ(g_EcuSimItems[0].request[1], 0x0D);
  EXPECT_EQ(g_EcuSimItems[1].request[1], 0x0C);
}

// A valid file of two items, changed by each case into a bad one.
struct BadFile {
  // Labels the case in the failure trace.
  const char* name;
  void (*spoil)(Bytes&);
  SimFileError error;
  // Searched for in the box text; "" matches any message.
  const char* detail;  // part of the message after the format error text
};

// Writes v little-endian at byte offset at: 1001 (0x3E9) becomes E9 03 00 00.
void PutLe32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Offsets come from the layout: count at 4, bus at 8, item n at 140 + 808 × (n − 1); inside an
// item the request length is at 136, Message 1 length 144, Message 2 length 148, frame length 152,
// ACK length 156, note 680 to 807. The good file is 1756 bytes, so one byte short reads 1755.
// Three bytes hold less than the four-byte magic, so the magic error is expected there.
const BadFile kBadFiles[] = {
    {"wrong magic", [](Bytes& b) { b[3] = 0xEB; }, SimFileError::kMagic, ""},
    {"count -1", [](Bytes& b) { PutLe32(b, 4, 0xFFFFFFFF); }, SimFileError::kCount, "count -1"},
    {"count 1001", [](Bytes& b) { PutLe32(b, 4, 1001); }, SimFileError::kCount, "count 1001"},
    {"bus 7", [](Bytes& b) { PutLe32(b, 8, 7); }, SimFileError::kBus, "bus index 7"},
    {"bus -1", [](Bytes& b) { PutLe32(b, 8, 0xFFFFFFFF); }, SimFileError::kBus, "bus index -1"},
    {"short by one byte", [](Bytes& b) { b.pop_back(); }, SimFileError::kSize, "1755 bytes"},
    {"long by one byte", [](Bytes& b) { b.push_back(0); }, SimFileError::kSize, "1757 bytes"},
    {"header cut", [](Bytes& b) { b.resize(100); }, SimFileError::kSize, "header"},
    {"larger than any table", [](Bytes& b) { b.resize(1000000); }, SimFileError::kSize, "1000000 bytes"},
    {"three bytes", [](Bytes& b) { b.resize(3); }, SimFileError::kMagic, ""},
    {"request length past its field", [](Bytes& b) { PutLe32(b, 140 + 808 + 136, 129); },
     SimFileError::kItemLength, "Item 2"},
    {"negative Message 1 length", [](Bytes& b) { PutLe32(b, 140 + 144, 0xFFFFFFFF); },
     SimFileError::kItemLength, "Item 1"},
    {"Message 2 length 257", [](Bytes& b) { PutLe32(b, 140 + 148, 257); }, SimFileError::kItemLength, "Item 1"},
    {"ACK length 9", [](Bytes& b) { PutLe32(b, 140 + 156, 9); }, SimFileError::kItemLength, "Item 1"},
    {"note without its end", [](Bytes& b) { std::memset(b.data() + 140 + 680, 'x', 128); },
     SimFileError::kItemLength, "Item 1"},
    // The frame length the responders and the item editor compute with: 1 to 8.
    {"frame length 0", [](Bytes& b) { PutLe32(b, 140 + 808 + 152, 0); }, SimFileError::kFrameLength,
     "The frame length 0 of item 2 is outside 1 to 8."},
    {"frame length 9", [](Bytes& b) { PutLe32(b, 140 + 152, 9); }, SimFileError::kFrameLength,
     "The frame length 9 of item 1 is outside 1 to 8."},
    {"frame length INT_MIN", [](Bytes& b) { PutLe32(b, 140 + 152, 0x80000000u); }, SimFileError::kFrameLength,
     "The frame length -2147483648 of item 1 is outside 1 to 8."},
};

TEST_F(SimFileTest, EveryBadFileIsRefusedAndChangesNothing) {
  g_EcuSimItems[0] = Item(0x05);
  g_EcuSimItems[1] = Item(0x0C);
  g_EcuSimItemCount = 2;
  // The good file: two items on the 11-bit CAN bus with the defaults.
  const Bytes good = EncodeSimFile(kBusCan11, g_EcuSimParams, g_EcuSimItems, 2);

  // What is in memory when a bad file is loaded: three other items, other parameters.
  g_EcuSimItems[0] = Item(0x11);
  g_EcuSimItems[1] = Item(0x0F);
  g_EcuSimItems[2] = Item(0x0D);
  g_EcuSimItemCount = 3;
  g_EcuSimParams.testerPresentMs = 1234;
  const EcuSimParams params = g_EcuSimParams;
  // Copies four entries, one past the three in use, so a load that wrote a fourth item would also
  // be caught.
  std::vector<EcuSimItem> items(g_EcuSimItems, g_EcuSimItems + 4);

  for (const BadFile& bad : kBadFiles) {
    SCOPED_TRACE(bad.name);
    Bytes bytes = good;
    bad.spoil(bytes);
    WriteAll(Path("bad.sim"), bytes);

    SimFileContents seen;
    EXPECT_EQ(ReadSimFile(Path("bad.sim"), &seen), bad.error);
    ScopedMessageBoxRecorder boxes;
    // 99 is no bus index; it must survive every refused load.
    int32_t bus = 99;
    EXPECT_FALSE(LoadSimFile(Path("bad.sim"), &bus));
    EXPECT_EQ(bus, 99);
    // Exactly one box per refused load, starting with the format error text.
    ASSERT_EQ(boxes->Texts().size(), 1u);
    EXPECT_EQ(boxes->Texts()[0].rfind("File Format Error！", 0), 0u) << boxes->Texts()[0];
    EXPECT_NE(boxes->Texts()[0].find(bad.detail), std::string::npos) << boxes->Texts()[0];
    EXPECT_EQ(g_EcuSimItemCount.load(), 3);
    EXPECT_EQ(std::memcmp(&g_EcuSimParams, &params, sizeof params), 0);
    EXPECT_EQ(std::memcmp(g_EcuSimItems, items.data(), items.size() * sizeof(EcuSimItem)), 0);
  }
}

// A folder, a FIFO or a device is refused before it is opened: opening a FIFO could wait for a
// writer, opening a device could set it going.
TEST_F(SimFileTest, OnlyRegularFilesAreOpened) {
  ScopedMessageBoxRecorder boxes;
  int32_t bus = 0;
  // A missing file is refused too, giving the first of the four boxes counted below.
  EXPECT_FALSE(LoadSimFile(Path("missing.sim"), &bus));
  ASSERT_EQ(mkfifo(Path("fifo.sim").c_str(), 0600), 0);
  // (Devices are shared with every other process, so only the private paths can be watched.)
  OpenWatch watch({dir_, Path("fifo.sim")});
  ASSERT_TRUE(watch.Ok());
  EXPECT_FALSE(LoadSimFile(dir_, &bus));  // a folder
  EXPECT_FALSE(LoadSimFile(Path("fifo.sim"), &bus));  // never waits for a writer
  EXPECT_FALSE(LoadSimFile("/dev/null", &bus));
  EXPECT_FALSE(watch.Opened()) << "a path that is no regular file was opened";
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>(4, "Fail to Open the File！"));
}

TEST_F(SimFileTest, DefaultLoadFallsBackToTheObd2DefaultsOnBus0) {
  g_EcuSimItems[0] = Item(0x0C);
  g_EcuSimItemCount = 1;
  g_EcuSimParams.testerPresentMs = 1;
  g_EcuSimParams.canStandardIds = 1;
  {
    ScopedMessageBoxRecorder boxes;
    // With no default file, the load returns bus 0, empties the table and restores the defaults;
    // canStandardIds keeps 1, since defaults only reset their own fields.
    EXPECT_EQ(LoadDefaultSimFile(Path("Obd2DeFault.DAT")), 0);
    EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"fail to Open file : Obd2DeFault.DAT"});
  }
  EXPECT_EQ(g_EcuSimItemCount.load(), 0);
  EXPECT_EQ(g_EcuSimParams.testerPresentMs, 5000u);
  EXPECT_EQ(g_EcuSimParams.canStandardIds, 1);  // not one of the defaults

  // A four-byte file whose first byte differs from a good header: opened, then reported as a
  // format error.
  WriteAll(Path("Obd2DeFault.DAT"), Bytes{0x01, 0x18, 0x90, 0xEA});
  ScopedMessageBoxRecorder boxes;
  EXPECT_EQ(LoadDefaultSimFile(Path("Obd2DeFault.DAT")), 0);
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Obd2DeFault.DAT  Format error!"});
}

// A file nobody may write is kept, even from the superuser.
TEST_F(SimFileTest, AFailedSaveLeavesTheTargetAsItWas) {
  WriteAll(Path("keep.sim"), Bytes{1, 2, 3});
  // Read-only permissions make the save fail with kWriteFailed and leave the three bytes as they
  // were.
  ASSERT_EQ(chmod(Path("keep.sim").c_str(), 0444), 0);
  EXPECT_EQ(SaveSimFile(Path("keep.sim"), 0), SimFileError::kWriteFailed);
  EXPECT_EQ(ReadAll(Path("keep.sim")), (Bytes{1, 2, 3}));
}

TEST_F(SimFileTest, SaveThroughASymlinkReplacesTheFileItNamesAndKeepsItsMode) {
  WriteAll(Path("real.sim"), Bytes{1, 2, 3});
  ASSERT_EQ(chmod(Path("real.sim").c_str(), 0640), 0);
  ASSERT_EQ(symlink("real.sim", Path("link.sim").c_str()), 0);
  // The link stays a link; the file it names is replaced with a 140-byte save and keeps mode 0640.
  ASSERT_EQ(SaveSimFile(Path("link.sim"), 0), SimFileError::kNone);
  struct stat info {};
  ASSERT_EQ(lstat(Path("link.sim").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(stat(Path("real.sim").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(ReadAll(Path("real.sim")).size(), 140u);
}

TEST(SimFilePathTest, SimIsAppendedUnlessThePathNamesIt) {
  // As these cases show, ".sim" or ".SIM" anywhere in the path is kept, while the mixed-case
  // ".Sim" still gets ".sim" appended.
  EXPECT_EQ(SimFilePath("abc"), "abc.sim");
  EXPECT_EQ(SimFilePath("abc.SIM"), "abc.SIM");
  EXPECT_EQ(SimFilePath("a.sim.bak"), "a.sim.bak");
  EXPECT_EQ(SimFilePath("abc.Sim"), "abc.Sim.sim");
}

// The default file made by the build: bus 0, the OBD2 defaults, the PIDs a tester asks for and
// the VIN for K-line/J1850 in five frames and for CAN as one 20-byte message.
TEST(Obd2DefaultFileTest, HoldsTheDefaultsAndTheItemsATesterAsksFor) {
  SimFileContents contents;
  ASSERT_EQ(ReadSimFile(VQ_OBD2_DEFAULT_FILE, &contents), SimFileError::kNone);
  EXPECT_EQ(contents.busIndex, 0);
  EcuSimParams defaults{};
  LoadObd2DefaultParams(defaults);
  EXPECT_EQ(std::memcmp(&contents.params, &defaults, sizeof defaults), 0);

  // Finds the first item whose request equals the bytes and whose protocolBits has the bus's bit
  // set; >> binds tighter than &, so this is (protocolBits >> bus) & 1.
  auto find = [&](Bytes request, int32_t bus) -> const EcuSimItem* {
    for (const EcuSimItem& item : contents.items) {
      if (item.requestLength == static_cast<int32_t>(request.size()) &&
          std::memcmp(item.request, request.data(), request.size()) == 0 && (item.protocolBits >> bus & 1)) {
        return &item;
      }
    }
    return nullptr;
  };
  for (uint8_t pid : {0x00, 0x05, 0x0C, 0x0D, 0x0F, 0x11}) {
    const EcuSimItem* item = find({0x01, pid}, kBusIso9141);
    ASSERT_NE(item, nullptr) << int(pid);
    // 0x7F sets one bit for each of the seven bus indexes.
    EXPECT_EQ(item->protocolBits, 0x7F);
    EXPECT_EQ(Bytes(item->ack, item->ack + item->ackLength), (Bytes{0x41, pid}));
    EXPECT_EQ(item->messageCount, 1);
  }
  const EcuSimItem* kline = find({0x09, 0x02}, kBusIso14230Fast);
  ASSERT_NE(kline, nullptr);
  // 25 = 5 frames × (1 counter byte + 4 data bytes).
  EXPECT_EQ(kline->message1Length, 25);  // five frames of counter + four bytes
  const EcuSimItem* can = find({0x09, 0x02}, kBusCan11);
  ASSERT_NE(can, nullptr);
  EXPECT_EQ(can->ackLength + can->message1Length, 20);
  // Message 1 holds the 17-character VIN starting at its second byte.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(can->message1) + 1, 17), "1VX2640EMU0000001");
  // Neighbouring items compare in order on their first two request bytes.
  for (size_t i = 1; i < contents.items.size(); ++i) {  // stored sorted
    EXPECT_LE(std::memcmp(contents.items[i - 1].request, contents.items[i].request, 2), 0);
  }
}

}  // namespace
}  // namespace vq::test
