/*
 * Parses typed decimal text and clamps it to a DecimalRule, and maps each TimingField to the image
 * byte it is stored in. ValidateDecimal reports the clamped value, any rewritten text and the
 * message of the broken limit for the panel to show.
 */
#include "consoles/serial/kline_validators.h"

#include <cctype>
#include <limits>

namespace vq {

// Parsing stops at the first non-digit after optional leading blanks and one sign. For example,
// "12ab" gives 12, and "" or "-" gives 0.
int64_t LeadingDecimalValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  constexpr int64_t kLimit = std::numeric_limits<int64_t>::max();
  int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    const int digit = text[i] - '0';
    // Checking before multiplying keeps value * 10 + digit from exceeding int64's maximum.
    if (value > (kLimit - digit) / 10) {
      value = kLimit;  // saturated; further digits change nothing
      continue;
    }
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

FieldValidation ValidateDecimal(const DecimalRule& rule, const std::string& text) {
  const int64_t value = LeadingDecimalValue(text);
  FieldValidation result;
  const char* message = nullptr;
  // A negative value is clamped to the maximum, not the minimum. For example, with rule 1 to 255,
  // "-3" and "300" both store 255 with maxMessage, and "0" stores 1 with minMessage.
  if (value < 0 || value > static_cast<int64_t>(rule.maximum)) {
    result.stored = rule.maximum;
    message = rule.maxMessage;
  } else if (value < static_cast<int64_t>(rule.minimum)) {
    result.stored = rule.minimum;
    message = rule.minMessage;
  } else {
    result.stored = static_cast<uint32_t>(value);
    // An in-range value gives neither a rewritten text nor a message.
    return result;
  }
  if (rule.rewriteEdit) result.rewrittenText = std::to_string(result.stored);
  if (message != nullptr) result.message = message;
  return result;
}

const char* const kMinimum1msText = "Minimum: 1ms!";
const char* const kMaximum255msText = "Maximum: 255ms!";

DecimalRule TimingRule1To255(const char* minMessage, const char* maxMessage) {
  return {1, 255, minMessage, maxMessage};
}

DecimalRule TimingRule0To255(const char* maxMessage) { return {0, 255, nullptr, maxMessage}; }

uint8_t& TimingFieldRef(KLineRegisterImage& image, TimingField field) {
  switch (field) {
    case TimingField::kW1Max:
      return image.w1max();
    case TimingField::kW2Max:
      return image.w2max();
    case TimingField::kW4Max:
      return image.w4max();
    case TimingField::kW4Send:
      return image.w4send();
    case TimingField::kUrxP1Max:
      return image.urxp1max;
    case TimingField::kUtxP1T:
      return image.utxp1t;
    case TimingField::kUFreeT:
      return image.ufreet;
    case TimingField::kFastInitLow:
      return image.fastInitLowTime;
    case TimingField::kFastInitHigh:
      return image.fastInitHighTime;
    case TimingField::kUtxVT0:
      return image.utxvt0;
    case TimingField::kUrxVT1:
      // kUrxVT1 falls through to the final return, which also serves any value outside the enum.
      break;
  }
  return image.urxvt1;
}

uint8_t TimingFieldValue(const KLineRegisterImage& image, TimingField field) {
  // The const_cast only reads through the reference; nothing is written.
  return TimingFieldRef(const_cast<KLineRegisterImage&>(image), field);
}

DecimalRule BrgRuleWith(const char* maxMessage) { return {0, 65535, nullptr, maxMessage}; }

}  // namespace vq
