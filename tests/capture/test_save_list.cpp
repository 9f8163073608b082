// The count box's number reading and the sorted list's order.
#include <gtest/gtest.h>

#include <algorithm>

#include "print_qt.h"
#include "save_list.h"

namespace {

// "1e3" reads 1, so no exponent is taken; full-width digits read 0; numberText prints whole
// numbers without a decimal point.
TEST(SaveListRules, CountTextReadsLeadingNumber) {
    const struct {
        QString text;
        double value;
        QString plusOne;
    } cases[] = {
        {"", 0, "1"},         {"5", 5, "6"},      {" 12", 12, "13"},   {"7x", 7, "8"},
        {"abc", 0, "1"},      {"-3", -3, "-2"},   {"2.5", 2.5, "3.5"}, {"+4", 4, "5"},
        {"１２", 0, "1"},     {".", 0, "1"},      {"1e3", 1, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_DOUBLE_EQ(savelist::vbVal(c.text), c.value);
        EXPECT_EQ(savelist::numberText(savelist::vbVal(c.text) + 1), c.plusOne);
    }
}

// "a" precedes "A" and "B" precedes "b" because each came first, so entries equal apart from case
// keep their arrival order.
TEST(SaveListRules, SortedListOrderIgnoresCaseAndKeepsArrivalOfEquals) {
    QStringList sorted;
    for (const char* s : {"d.gif", "a.gif", "B.gif", "A.gif", "c.JPG", "b.gif"})
        sorted.insert(savelist::sortedInsertPosition(sorted, s), s);
    EXPECT_EQ(sorted, (QStringList{"a.gif", "A.gif", "B.gif", "b.gif", "c.JPG", "d.gif"}));
}

}  // namespace
