// The .rec loader on whole files: a file it refuses leaves the ring exactly as it was; a file it
// takes saves back as the same bytes (with the top row it resets), and loads again to the same ring.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/record_file.h"
#include "device/trace_ring.h"

namespace {

constexpr size_t kHeader = 28;
constexpr size_t kRecord = sizeof(vq::MessageRecord);

struct Files {
  std::string dir;
  std::string in, out, again;
  Files() {
    char pattern[] = "/tmp/vq_fuzz_rec_XXXXXX";
    if (::mkdtemp(pattern) == nullptr) abort();
    dir = pattern;
    in = dir + "/in.rec";
    out = dir + "/out.rec";
    again = dir + "/again.rec";
  }
  ~Files() {
    for (const std::string* path : {&in, &out, &again}) ::unlink(path->c_str());
    ::rmdir(dir.c_str());
  }
};

Files& TheFiles() {
  static Files files;
  return files;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) abort();
  std::fclose(f);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool SameState(const vq::TraceRingState& a, const vq::TraceRingState& b) {
  return a.startIndex == b.startIndex && a.writeIndex == b.writeIndex && a.count == b.count &&
         a.rowsPerPage == b.rowsPerPage && a.topRow == b.topRow && a.sequence == b.sequence;
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "record file: %s\n", what);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Files& files = TheFiles();
  // A ring the file could overwrite: a known state and marked records, as many as the file could
  // bring and one more.
  const size_t reach = std::min<size_t>(size / kRecord + 2, vq::kTraceCapacity);
  vq::TraceRingState before;
  before.startIndex = 7;
  before.writeIndex = 3;
  before.count = 3;
  before.rowsPerPage = 40;
  before.topRow = 1;
  before.sequence = 4;
  vq::StoreTraceState(before);
  std::memset(vq::g_TraceRecords, 0xA5, reach * kRecord);

  WriteFile(files.in, data, size);
  const vq::RecordFileResult result = vq::LoadRecordFile(files.in);
  if (result != vq::RecordFileResult::kOk) {
    Check(result == vq::RecordFileResult::kFormatError, "a regular file is either taken or refused");
    Check(SameState(vq::LoadTraceState(), before), "a refused file changed the ring's integers");
    const auto* bytes = reinterpret_cast<const uint8_t*>(vq::g_TraceRecords);
    Check(std::all_of(bytes, bytes + reach * kRecord, [](uint8_t b) { return b == 0xA5; }),
          "a refused file changed the records");
    return 0;
  }

  const vq::TraceRingState loaded = vq::LoadTraceState();
  Check(loaded.count >= 0 && loaded.count <= vq::kTraceCapacity, "count outside the ring");
  Check(loaded.topRow == 0, "the top row is reset");
  const size_t used = kHeader + static_cast<size_t>(loaded.count) * kRecord;
  Check(used <= size, "more records than the file held");

  // Saved back: the same bytes, but the top row that the load reset.
  Check(vq::SaveRecordFile(files.out) == vq::RecordFileResult::kOk, "save failed");
  std::string expected(reinterpret_cast<const char*>(data), used);
  std::memset(&expected[20], 0, 4);
  Check(ReadFile(files.out) == expected, "load then save changed the bytes");

  // And that file loads to the same ring and saves to the same bytes again.
  Check(vq::LoadRecordFile(files.out) == vq::RecordFileResult::kOk, "a saved file was refused");
  Check(SameState(vq::LoadTraceState(), loaded), "load, save, load changed the integers");
  Check(vq::SaveRecordFile(files.again) == vq::RecordFileResult::kOk, "second save failed");
  Check(ReadFile(files.again) == expected, "load, save, load, save changed the bytes");
  return 0;
}
