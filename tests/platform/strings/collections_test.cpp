/*
 * Exercises the CArray and CMap templates and their ready-made typedefs. It covers growth and
 * insertion or removal by index, and out-of-range access that falls back to a scratch default
 * element. It also covers appending and copying, including from the array itself, and map lookup,
 * overwrite, removal and POSITION-based walking. Each test builds its own collections, so no state
 * is shared between cases.
 */
#include <afxcoll.h>
#include <afxtempl.h>
#include <gtest/gtest.h>

#include <map>

namespace {

TEST(CArray, GrowsInsertsAndRemoves) {
  CArray<int, int> a;
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.GetUpperBound(), -1);
  EXPECT_EQ(a.Add(10), 0);
  EXPECT_EQ(a.Add(20), 1);
  a.InsertAt(1, 15);
  // With a count of 2, InsertAt puts two copies of 5 at index 0 and shifts 10, 15 and 20 up to
  // indices 2 to 4.
  a.InsertAt(0, 5, 2);
  ASSERT_EQ(a.GetSize(), 5);
  EXPECT_EQ(a[0], 5);
  EXPECT_EQ(a[1], 5);
  EXPECT_EQ(a[2], 10);
  EXPECT_EQ(a[3], 15);
  EXPECT_EQ(a.GetAt(4), 20);
  a.InsertAt(7, 99);  // beyond the end: the gap gets default elements
  ASSERT_EQ(a.GetCount(), 8);
  EXPECT_EQ(a[5], 0);
  EXPECT_EQ(a[7], 99);
  // The eight elements 5, 5, 10, 15, 20, 0, 0, 99 lose their first two and become six.
  a.RemoveAt(0, 2);
  EXPECT_EQ(a[0], 10);
  a.RemoveAt(5, 9);  // more than is there: nothing happens
  EXPECT_EQ(a.GetSize(), 6);
  a.SetAt(0, 11);
  a.ElementAt(1) = 16;
  EXPECT_EQ(a.GetData()[0], 11);
  EXPECT_EQ(a.GetData()[1], 16);
  // Index 9 lies past the six elements, so SetAtGrow extends the size to 10 before storing.
  a.SetAtGrow(9, 42);
  EXPECT_EQ(a.GetSize(), 10);
  EXPECT_EQ(a[9], 42);
  a.SetSize(2);
  EXPECT_EQ(a.GetSize(), 2);
  a.RemoveAll();
  EXPECT_EQ(a.GetData(), nullptr);
}

TEST(CArray, OutOfRangeReadsGiveADetachedDefault) {
  CArray<int, int> a;
  a.Add(7);
  EXPECT_EQ(a.GetAt(5), 0);
  EXPECT_EQ(a[-1], 0);
  a[3] = 99;  // writes the scratch element, not the array
  EXPECT_EQ(a.GetSize(), 1);
  EXPECT_EQ(a[3], 0);
  a.SetAt(3, 5);
  EXPECT_EQ(a.GetSize(), 1);
  EXPECT_EQ(a[0], 7);
}

TEST(CArray, AppendCopyAndSelfReferences) {
  CArray<int, int> a, b;
  a.Add(1);
  a.Add(2);
  b.Add(3);
  EXPECT_EQ(b.Append(a), 1);
  EXPECT_EQ(b.GetSize(), 3);
  // Append returns the index where the appended copy starts, which is the old size: 1 for b above,
  // and 2 here when a is appended to itself.
  EXPECT_EQ(a.Append(a), 2);
  EXPECT_EQ(a.GetSize(), 4);
  EXPECT_EQ(a[3], 2);
  a.Copy(b);
  EXPECT_EQ(a.GetSize(), 3);
  EXPECT_EQ(a[0], 3);
  // After Copy, a holds 3, 1, 2; inserting a copy of itself at index 1 gives 3, 3, 1, 2, 1, 2.
  a.InsertAt(1, &a);
  ASSERT_EQ(a.GetSize(), 6);
  EXPECT_EQ(a[1], 3);
  EXPECT_EQ(a[4], 1);
  CStringArray words;
  words.Add(L"one");
  words.Add(words[0]);  // an element of the array itself
  // The argument refers into the array being grown; the test expects its value to survive the
  // growth, and the gap at index 2 to hold an empty string.
  words.SetAtGrow(3, words[0]);
  ASSERT_EQ(words.GetSize(), 4);
  EXPECT_STREQ(words[1], L"one");
  EXPECT_TRUE(words[2].IsEmpty());
  EXPECT_STREQ(words[3], L"one");
}

TEST(CArray, ReadyMadeArrays) {
  CByteArray bytes;
  bytes.SetSize(4);
  bytes[2] = 0xAB;
  EXPECT_EQ(bytes.GetData()[2], 0xAB);
  CDWordArray dwords;
  dwords.Add(0xFFFFFFFFu);
  EXPECT_EQ(dwords[0], 0xFFFFFFFFu);
  CUIntArray uints;
  uints.Add(3);
  EXPECT_EQ(uints.GetUpperBound(), 0);
}

TEST(CMap, LookupSetRemoveAndWalk) {
  CMap<int, int, CString, const CString&> map;
  map.SetAt(2, L"two");
  map[1] = L"one";
  map.SetAt(2, L"TWO");
  EXPECT_EQ(map.GetCount(), 2);
  CString value;
  EXPECT_TRUE(map.Lookup(2, value));
  EXPECT_STREQ(value, L"TWO");
  EXPECT_FALSE(map.Lookup(3, value));
  EXPECT_STREQ(value, L"TWO");    // untouched
  EXPECT_TRUE(map[3].IsEmpty());  // operator[] adds
  EXPECT_EQ(map.GetSize(), 3);
  EXPECT_TRUE(map.RemoveKey(3));
  EXPECT_FALSE(map.RemoveKey(3));

  std::map<int, CString> seen;
  POSITION position = map.GetStartPosition();
  while (position != nullptr) {
    int key = 0;
    map.GetNextAssoc(position, key, value);
    seen[key] = value;
    EXPECT_TRUE(map.RemoveKey(key));  // removing the entry just returned is safe
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_STREQ(seen[1], L"one");
  EXPECT_STREQ(seen[2], L"TWO");
  EXPECT_TRUE(map.IsEmpty());
  EXPECT_EQ(map.GetStartPosition(), nullptr);
}

TEST(CMap, StringToString) {
  CMapStringToString map;
  map.SetAt(L"Model", L"QRX-100");
  map[L"Firmware"] = L"1.2";
  CString value;
  EXPECT_TRUE(map.Lookup(L"Model", value));
  EXPECT_STREQ(value, L"QRX-100");
  EXPECT_FALSE(map.Lookup(L"model", value));  // keys are case-sensitive
  map.RemoveAll();
  EXPECT_EQ(map.GetCount(), 0);
}

}  // namespace
