// Builds Obd2DeFault.DAT from its readable table (obd2_default.txt):
//   obd2_default_tool <table> <output file>
// Exits non-zero, naming the line, when the table has a line it cannot take.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/hex_text.h"
#include "simulator/sim_data.h"
#include "simulator/sim_file.h"

namespace {

// Strips spaces, tabs and carriage returns from both ends. A line holding only those comes back
// empty, so main skips blank lines even when they end in "\r\n".
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Hex bytes and "quoted text" into bytes; false on a stray character.
bool ParseBytes(const std::string& field, std::vector<uint8_t>* bytes) {
  std::string hex;
  // Digits are collected and turned into bytes only at a blank, a quote or the end of the field.
  // This way an odd digit count such as "7E8" is refused instead of being padded into a byte of
  // its own. A call with no collected digits does nothing, so repeated blanks are harmless.
  auto flushHex = [&]() {
    if (hex.empty()) return true;
    if (hex.size() % 2 != 0) return false;
    for (uint8_t b : vq::HexTextToBytes(hex)) bytes->push_back(b);
    hex.clear();
    return true;
  };
  for (size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (c == '"') {
      if (!flushHex()) return false;
      // Quoted text has no escapes: every character up to the next quote becomes its own byte
      // value. A quote that is never closed rejects the whole field.
      const size_t end = field.find('"', i + 1);
      if (end == std::string::npos) return false;
      for (size_t j = i + 1; j < end; ++j) bytes->push_back(static_cast<uint8_t>(field[j]));
      i = end;
    } else if (c == ' ' || c == '\t') {
      if (!flushHex()) return false;
    } else if (vq::HexDigitValue(c) >= 0) {
      hex += c;
    } else {
      return false;
    }
  }
  return flushHex();
}

bool ParseItem(const std::vector<std::string>& fields, vq::EcuSimItem* item) {
  // An item line must split on '|' into exactly eight fields: the "item" tag, the bus byte, the
  // request, the ack, two messages, the frame length and the note. The tag itself is matched by
  // main, not here.
  if (fields.size() != 8) return false;
  // The item is zeroed first and then given SetNewItemValues' defaults, before any parsed field is
  // written into it.
  std::memset(item, 0, sizeof *item);
  vq::SetNewItemValues(*item);
  std::vector<uint8_t> buses, request, ack, message1, message2;
  // The bus field must parse to exactly one byte. Any of the five byte fields failing ParseBytes
  // rejects the line.
  if (!ParseBytes(fields[1], &buses) || buses.size() != 1 || !ParseBytes(fields[2], &request) ||
      !ParseBytes(fields[3], &ack) || !ParseBytes(fields[4], &message1) ||
      !ParseBytes(fields[5], &message2)) {
    return false;
  }
  // The request needs at least one byte. Each field has its own size limit, and a second message
  // without a first one is refused.
  if (request.empty() || request.size() > vq::kEcuSimMaxRequest || ack.size() > vq::kEcuSimMaxAck ||
      message1.size() > vq::kEcuSimMaxMessage || message2.size() > vq::kEcuSimMaxMessage ||
      (message1.empty() && !message2.empty())) {
    return false;
  }
  // atoi gives 0 for text that is not a number, which the 1..8 range below rejects. atoi also
  // stops at the first non-digit, so "8x" is taken as 8.
  const int frameLength = std::atoi(fields[6].c_str());
  if (frameLength < 1 || frameLength > 8) return false;
  // Bits outside kEcuSimAllBuses are masked off rather than making the line fail.
  item->protocolBits = buses[0] & vq::kEcuSimAllBuses;
  item->requestLength = static_cast<int32_t>(request.size());
  std::copy(request.begin(), request.end(), item->request);
  item->ackLength = static_cast<int32_t>(ack.size());
  std::copy(ack.begin(), ack.end(), item->ack);
  item->message1Length = static_cast<int32_t>(message1.size());
  std::copy(message1.begin(), message1.end(), item->message1);
  item->message2Length = static_cast<int32_t>(message2.size());
  std::copy(message2.begin(), message2.end(), item->message2);
  item->messageCount = vq::MessageCountFor(item->message1Length, item->message2Length);
  // This tighter ack limit applies only once MessageCountFor, computed from the two message
  // lengths, reports at least one message. That is why the check cannot run with the size checks
  // above.
  if (item->messageCount != 0 && item->ackLength > vq::kEcuSimMaxAckWithMessage) return false;
  item->frameLength = frameLength;
  vq::SetItemNote(*item, fields[7]);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <table> <output file>\n", argv[0]);
    return 2;
  }
  std::ifstream table(argv[1]);
  if (!table) {
    std::fprintf(stderr, "%s: cannot read\n", argv[1]);
    return 1;
  }
  vq::EcuSimParams params{};
  vq::LoadObd2DefaultParams(params);
  int32_t bus = 0;
  std::vector<vq::EcuSimItem> items;
  std::string line;
  // number counts every line read, including blank and '#' lines, so an error names the line as it
  // stands in the file.
  for (int number = 1; std::getline(table, line); ++number) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    bool ok = false;
    // Each "bus N" line replaces the bus written into the output, so the last one wins. With no
    // such line the bus stays 0.
    if (line.rfind("bus ", 0) == 0) {
      bus = std::atoi(line.c_str() + 4);
      ok = bus >= 0 && bus < vq::kEcuSimBusCount;
    } else if (line.rfind("item", 0) == 0) {
      std::vector<std::string> fields;
      std::stringstream stream(line);
      std::string field;
      while (std::getline(stream, field, '|')) fields.push_back(Trim(field));
      vq::EcuSimItem item;
      // The item limit is checked after parsing, so the first item past kEcuSimMaxItems is the
      // line reported.
      ok = ParseItem(fields, &item) && items.size() < vq::kEcuSimMaxItems;
      if (ok) items.push_back(item);
    }
    if (!ok) {
      std::fprintf(stderr, "%s:%d: cannot take this line\n", argv[1], number);
      return 1;
    }
  }
  // Items are sorted before encoding, whatever order the table lists them in.
  vq::SortEcuSimItems(items.data(), static_cast<int32_t>(items.size()));
  const std::vector<uint8_t> bytes =
      vq::EncodeSimFile(bus, params, items.data(), static_cast<int32_t>(items.size()));
  // The output is opened only after the whole table has parsed, so a table with a bad line leaves
  // an existing output file untouched.
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // The stream is tested after close so that a failure to open, write or flush is reported the
  // same way.
  if (!out) {
    std::fprintf(stderr, "%s: cannot write\n", argv[2]);
    return 1;
  }
  return 0;
}
