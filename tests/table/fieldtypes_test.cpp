#include "table/fieldtypes.h"

#include <gtest/gtest.h>

namespace {

// Every row the lookup can give, for every letter in every kind of table, is
// whole: it shows something, a memo block has its label (the memo views print
// it), and only numbers have decimals or are exported as numbers.
TEST(FieldTypes, EveryRowIsWhole) {
  for (int version = 0; version < 256; ++version) {
    for (int letter = 0; letter < 256; ++letter) {
      const fieldtypes::FieldType& t = fieldtypes::typeOf(static_cast<uint8_t>(letter), static_cast<uint8_t>(version));
      if (t.word == nullptr) {  // no such type: nothing is made of it
        EXPECT_TRUE(t.decode == nullptr && t.label == nullptr && !t.memo && !t.numeric && !t.decimals) << letter;
        continue;
      }
      EXPECT_EQ(t.letter, letter);
      EXPECT_TRUE(t.decode != nullptr || t.label != nullptr) << t.word;
      if (t.memo) {
        ASSERT_NE(t.label, nullptr) << t.word;
        EXPECT_STREQ(fieldtypes::memoLabel(t.letter), t.label) << t.word;
      }
      const bool number = t.decimals || t.exportKind == fieldtypes::ExportKind::number;
      EXPECT_TRUE(t.numeric || !number) << t.word;
    }
  }
}

}  // namespace
