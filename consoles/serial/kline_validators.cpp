#include "consoles/serial/kline_validators.h"

#include <cctype>
#include <limits>

namespace vq {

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
  if (value < 0 || value > static_cast<int64_t>(rule.maximum)) {
    result.stored = rule.maximum;
    message = rule.maxMessage;
  } else if (value < static_cast<int64_t>(rule.minimum)) {
    result.stored = rule.minimum;
    message = rule.minMessage;
  } else {
    result.stored = static_cast<uint32_t>(value);
    return result;
  }
  if (rule.rewriteEdit) result.rewrittenText = std::to_string(result.stored);
  if (message != nullptr) result.message = message;
  return result;
}

namespace {

constexpr const char* kMin1ms = "Minimum: 1ms!";
constexpr const char* kMax255ms = "Maximum: 255ms!";

// A field of 1 to 255 and one of 0 to 255.
DecimalRule From1(const char* minMessage, const char* maxMessage) { return {1, 255, minMessage, maxMessage}; }
DecimalRule From0(const char* maxMessage) { return {0, 255, nullptr, maxMessage}; }

const KLineConsoleTexts kIso14230Texts{
    KLineConsoleKind::kIso14230,
    "BRG 最大值为65535",
    {
        {1163, TimingField::kW1Max, From1("MIN:  1x20ms!", "MAX: 255x20ms!")},
        {1164, TimingField::kW2Max, From1("MIN: 1ms!", "MAX: 255ms!")},
        {1161, TimingField::kW4Max, From1(kMin1ms, kMax255ms)},
        {1165, TimingField::kW4Send, From1(kMin1ms, kMax255ms)},
        {1018, TimingField::kUrxP1Max, From1(kMin1ms, kMax255ms)},
        {1016, TimingField::kUtxP1T, From0(kMax255ms)},
        {1017, TimingField::kUFreeT, From0(kMax255ms)},
        {1019, TimingField::kFastInitLow, From1(kMin1ms, kMax255ms)},
        {1020, TimingField::kFastInitHigh, From1(kMin1ms, kMax255ms)},
    },
};

const KLineConsoleTexts kKw1281Texts{
    KLineConsoleKind::kKw1281,
    "BRG Maximum: 65535",
    {
        {1163, TimingField::kW1Max, From1("Minimum: 1x20ms!", "Maximum: 255x20ms!")},
        {1164, TimingField::kW2Max, From1(kMin1ms, kMax255ms)},
        {1161, TimingField::kW4Max, From1(kMin1ms, kMax255ms)},
        {1165, TimingField::kW4Send, From1(kMin1ms, kMax255ms)},
        {1018, TimingField::kUrxP1Max, From1(kMin1ms, kMax255ms)},
        {1016, TimingField::kUtxP1T, From0(kMax255ms)},
        {1017, TimingField::kUFreeT, From0(kMax255ms)},
        {1020, TimingField::kUtxVT0, From1(kMin1ms, kMax255ms)},
        {1023, TimingField::kUrxVT1, From0(kMax255ms)},
    },
};

const KLineConsoleTexts kJ1708Texts{
    KLineConsoleKind::kJ1708,
    "BRG Maximum: 65535",
    {
        {1018, TimingField::kUrxP1Max, From0(kMax255ms)},
        {1016, TimingField::kUtxP1T, From0(kMax255ms)},
        {1017, TimingField::kUFreeT, From0(kMax255ms)},
    },
};

}  // namespace

const KLineConsoleTexts& ConsoleTexts(KLineConsoleKind kind) {
  switch (kind) {
    case KLineConsoleKind::kKw1281:
      return kKw1281Texts;
    case KLineConsoleKind::kJ1708:
      return kJ1708Texts;
    case KLineConsoleKind::kIso14230:
      break;
  }
  return kIso14230Texts;
}

const TimingRule* FindTimingRule(KLineConsoleKind kind, int controlId) {
  for (const TimingRule& rule : ConsoleTexts(kind).timingRules) {
    if (rule.controlId == controlId) return &rule;
  }
  return nullptr;
}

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
      break;
  }
  return image.urxvt1;
}

uint8_t TimingFieldValue(const KLineRegisterImage& image, TimingField field) {
  return TimingFieldRef(const_cast<KLineRegisterImage&>(image), field);
}

DecimalRule BrgRule(KLineConsoleKind kind) { return {0, 65535, nullptr, ConsoleTexts(kind).brgMaxMessage}; }

}  // namespace vq
