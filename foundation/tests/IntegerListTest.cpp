/*
 * Checks the integer list: its index results, signed sorting, editing by position and the error
 * raised for a bad index.
 */
#include <gtest/gtest.h>

#include "foundation/text/IntegerList.h"

using namespace vindral;

TEST(IntegerList, KeepsDuplicatesAndFindsTheFirst) {
  TIntegerList list;
  // Add returns the index of the new entry; Remove returns the index where the value was, or -1.
  EXPECT_EQ(list.Add(7), 0);
  EXPECT_EQ(list.Add(7), 1);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.IndexOf(7), 0);
  EXPECT_EQ(list.Remove(7), 0);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Remove(99), -1);
  EXPECT_EQ(list.IndexOf(99), -1);
}

TEST(IntegerList, SortsAsSignedNumbers) {
  TIntegerList list;
  for (int32_t v : {3, -1, 2, INT32_MIN, INT32_MAX}) list.Add(v);
  list.Sort();
  EXPECT_EQ(list.Values(), (std::vector<int32_t>{INT32_MIN, -1, 2, 3, INT32_MAX}));
}

TEST(IntegerList, IndexOutOfRangeRaisesTheListError) {
  TIntegerList list;
  list.Add(1);
  EXPECT_THROW(list.GetItems(1), EListError);
  EXPECT_THROW(list.GetItems(-1), EListError);
  EXPECT_THROW(list.SetItems(5, 0), EListError);
  // Insert accepts an index equal to the count, which GetItems rejects.
  list.Insert(1, 2);  // at the end
  list.Insert(0, 0);
  EXPECT_EQ(list.Values(), (std::vector<int32_t>{0, 1, 2}));
  // The target index counts after the removal, so the 0 ends up last.
  list.Move(0, 2);
  EXPECT_EQ(list.Values(), (std::vector<int32_t>{1, 2, 0}));
  list.Exchange(0, 2);
  list.SetItems(1, 9);
  EXPECT_EQ(list.Values(), (std::vector<int32_t>{0, 9, 1}));
  try {
    list.Delete(3);
    FAIL();
  } catch (const EListError& e) {
    // The number in the text is the rejected index, not the highest allowed one, which is 2.
    EXPECT_STREQ(e.what(), "Listenindex überschreitet das Maximum (3)");
  }
}
