// Validation of the numeric entry fields of the K-line family's consoles. Every rule is data: a
// console's timing edits are one table of {control, field, range, messages} in its panel
// configuration (its profile), and one function applies any rule to a typed text. The consoles
// differ only in their tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "consoles/serial/kline_registers.h"

namespace vq {

// A decimal field's range and its messages. The text is read as a decimal integer from its
// leading digits (an empty text is 0; a negative entry counts as above the maximum). A value
// below the minimum becomes the minimum, one above the maximum becomes the maximum; the message
// of the broken limit is shown, and the edit is rewritten with the stored value unless the rule
// says it keeps its text.
struct DecimalRule {
  uint32_t minimum = 0;
  uint32_t maximum = 0;
  const char* minMessage = nullptr;  // shown when the minimum is applied
  const char* maxMessage = nullptr;  // shown when the maximum is applied
  bool rewriteEdit = true;           // false: the edit keeps what the user typed
};

// What the field keeps, and what the edit and the user are shown.
struct FieldValidation {
  uint32_t stored = 0;
  std::optional<std::string> rewrittenText;  // the edit's new text, when it changes
  std::optional<std::string> message;        // an OK box without caption, when a limit applied
};

// The leading decimal integer of a text (blanks first and one sign allowed), saturated to the
// range of int64.
int64_t LeadingDecimalValue(const std::string& text);

FieldValidation ValidateDecimal(const DecimalRule& rule, const std::string& text);

// ---- The timing edits --------------------------------------------------------------------
enum class TimingField {
  kW1Max,
  kW2Max,
  kW4Max,
  kW4Send,
  kUrxP1Max,
  kUtxP1T,
  kUFreeT,
  kFastInitLow,
  kFastInitHigh,
  kUtxVT0,
  kUrxVT1,
};

struct TimingRule {
  int controlId;
  TimingField field;
  DecimalRule rule;
};

// The two ranges of the timing edits: 1 to 255 and 0 to 255, with their messages.
DecimalRule TimingRule1To255(const char* minMessage, const char* maxMessage);
DecimalRule TimingRule0To255(const char* maxMessage);
// The messages most timing edits share.
extern const char* const kMinimum1msText;    // "Minimum: 1ms!"
extern const char* const kMaximum255msText;  // "Maximum: 255ms!"

// The image byte a timing field is stored in.
uint8_t& TimingFieldRef(KLineRegisterImage& image, TimingField field);
uint8_t TimingFieldValue(const KLineRegisterImage& image, TimingField field);

// The BRG edit's rule: 0 to 65535, an entry above is clamped (its low 16 bits would be a
// divisor the user never typed), with the console's message.
DecimalRule BrgRuleWith(const char* maxMessage);

}  // namespace vq
