#pragma once

// The text table as constant data; app_text.cpp is its only reader. The
// definitions are generated at build time from app/core/text/*.tsv.

#include <string_view>

namespace app_text_data {

inline constexpr int rowCount = 266; // keep in step with the table files
inline constexpr int languageCount = 11;

struct KeyIndex
{
    std::u16string_view key;
    int row;
};

extern const std::u16string_view languages[languageCount];
extern const std::u16string_view texts[rowCount][languageCount];
extern const std::u16string_view keysInTableOrder[rowCount];
extern const KeyIndex sortedKeys[rowCount]; // by key, for lookups
// The name of a row's counted placeholder where any language's text of the
// row holds a plural block ("count"); empty elsewhere.
extern const std::u16string_view countNames[rowCount];

} // namespace app_text_data
