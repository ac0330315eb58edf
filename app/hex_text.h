// Hexadecimal texts as the user types them: register values, identifiers, addresses and frame
// bytes. No Qt here; the hex edit controls (app/qt/edit_hex.h) filter their input with
// FilterHexInput and the consoles convert texts with HexTextToInt and HexTextToBytes.
//
// A character that is not a hexadecimal digit (one pasted, or a blank in a field converted without
// HexTextToBytes) is skipped: it takes no digit position and adds nothing, so "7E 8" reads as 7E8
// and "0x1F" as 01F.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vq {

// 16 to the power n as a 32-bit value: 1 for n of 0 or less, 0 for n of 8 or more.
uint32_t HexDigitWeight(int n);

// 0 to 15 for "0"-"9", "a"-"f", "A"-"F"; -1 for any other character.
int HexDigitValue(char c);

// The value of a hexadecimal text, modulo 2 to the power 32 (only its last eight digits count).
// An empty text, or one without digits, gives 0.
uint32_t HexTextToInt(const std::string& text);

// Removes every character that is not a hexadecimal digit from `text` (blanks, carriage returns and
// line feeds in the first place; the caller's text keeps this cleaned form), then converts it two
// digits at a time from the start, the low 8 bits of each pair into the next byte; a last single
// digit makes one byte of its own. Writes (length + 1) / 2 bytes of the cleaned text to `bytes`,
// which must have room for them, and returns that count.
int HexTextToBytes(std::string& text, uint8_t* bytes);
// The same into a vector.
std::vector<uint8_t> HexTextToBytes(std::string& text);

// What a hex edit keeps of typed or pasted text: hexadecimal digits with a-f as A-F, blanks, and
// (in a multi-line edit) carriage returns and line feeds. Everything else is dropped.
std::string FilterHexInput(const std::string& text, bool keepLineBreaks);

// Bytes as a hex edit shows them: "%.2X " per byte ("01 02 0A ").
std::string BytesToHexText(const uint8_t* bytes, size_t count);
// The same for a vector: the form the consoles' hex edits are rewritten in.
std::string HexBytesText(const std::vector<uint8_t>& bytes);
// One byte as "%.2X".
std::string HexByteText(uint8_t value);

// A hex text as bytes (blanks and line breaks removed, two digits a byte) with at most `limit`
// bytes; `truncated` tells whether text was left over.
std::vector<uint8_t> ParseHexBytes(const std::string& text, size_t limit, bool& truncated);

}  // namespace vq
