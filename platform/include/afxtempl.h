// MFC's collection templates: CArray and CMap.
//
// Out-of-range policy (MFC asserts, then throws): nothing here throws or
// aborts. A read out of range (GetAt, ElementAt, operator[]) gives a
// default-constructed element that belongs to no array (a per-thread scratch
// value, reset on every such read); SetAt and RemoveAt out of range change
// nothing; InsertAt beyond the end grows the array as MFC does.
//
// CMap walks its entries (GetStartPosition/GetNextAssoc) in key order; MFC's
// order is its hash order, which no caller may rely on. Removing the entry
// just returned by GetNextAssoc during a walk is safe, as in MFC.
#pragma once

#include "platform/api.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "win/types.h"

typedef struct PositionTag_* POSITION;

namespace platform::mfc {

template <typename T>
T& OutOfRangeElement() {
  thread_local T scratch{};
  scratch = T{};
  return scratch;
}

}  // namespace platform::mfc

template <class TYPE, class ARG_TYPE = const TYPE&>
class PLATFORM_API CArray {
 public:
  INT_PTR GetSize() const { return static_cast<INT_PTR>(items_.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  BOOL IsEmpty() const { return items_.empty() ? TRUE : FALSE; }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }

  // growBy is a capacity hint in MFC; the vector grows on its own.
  void SetSize(INT_PTR newSize, INT_PTR growBy = -1) {
    (void)growBy;
    items_.resize(newSize > 0 ? static_cast<size_t>(newSize) : 0);
  }
  void FreeExtra() { items_.shrink_to_fit(); }
  void RemoveAll() { items_.clear(); }

  const TYPE& GetAt(INT_PTR index) const {
    return InRange(index) ? items_[static_cast<size_t>(index)]
                          : platform::mfc::OutOfRangeElement<TYPE>();
  }
  TYPE& GetAt(INT_PTR index) { return ElementAt(index); }
  TYPE& ElementAt(INT_PTR index) {
    return InRange(index) ? items_[static_cast<size_t>(index)]
                          : platform::mfc::OutOfRangeElement<TYPE>();
  }
  const TYPE& ElementAt(INT_PTR index) const { return GetAt(index); }
  const TYPE& operator[](INT_PTR index) const { return GetAt(index); }
  TYPE& operator[](INT_PTR index) { return ElementAt(index); }
  const TYPE* GetData() const { return items_.empty() ? nullptr : items_.data(); }
  TYPE* GetData() { return items_.empty() ? nullptr : items_.data(); }

  void SetAt(INT_PTR index, ARG_TYPE element) {
    if (InRange(index)) items_[static_cast<size_t>(index)] = element;
  }
  void SetAtGrow(INT_PTR index, ARG_TYPE element) {
    if (index < 0) return;
    if (index >= GetSize()) {
      TYPE copy = element;  // element may live in this array
      items_.resize(static_cast<size_t>(index) + 1);
      items_[static_cast<size_t>(index)] = std::move(copy);
      return;
    }
    items_[static_cast<size_t>(index)] = element;
  }
  INT_PTR Add(ARG_TYPE element) {
    items_.push_back(element);
    return GetUpperBound();
  }
  // Returns the index of the first appended element.
  INT_PTR Append(const CArray& source) {
    const INT_PTR first = GetSize();
    if (&source == this) {
      items_.reserve(items_.size() * 2);
      std::copy_n(items_.begin(), static_cast<size_t>(first), std::back_inserter(items_));
    } else {
      items_.insert(items_.end(), source.items_.begin(), source.items_.end());
    }
    return first;
  }
  void Copy(const CArray& source) {
    if (&source != this) items_ = source.items_;
  }

  void InsertAt(INT_PTR index, ARG_TYPE element, INT_PTR count = 1) {
    if (index < 0 || count <= 0) return;
    TYPE copy = element;  // element may live in this array
    if (index > GetSize()) items_.resize(static_cast<size_t>(index));  // the gap: default elements
    items_.insert(items_.begin() + index, static_cast<size_t>(count), copy);
  }
  void InsertAt(INT_PTR startIndex, const CArray* source) {
    if (source == nullptr || startIndex < 0 || source->items_.empty()) return;
    const std::vector<TYPE> copy = source->items_;  // source may be this array
    if (startIndex > GetSize()) items_.resize(static_cast<size_t>(startIndex));
    items_.insert(items_.begin() + startIndex, copy.begin(), copy.end());
  }
  void RemoveAt(INT_PTR index, INT_PTR count = 1) {
    if (!InRange(index) || count <= 0 || count > GetSize() - index) return;
    items_.erase(items_.begin() + index, items_.begin() + index + count);
  }

 private:
  bool InRange(INT_PTR index) const { return index >= 0 && index < GetSize(); }

  std::vector<TYPE> items_;
};

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class PLATFORM_API CMap {
  using Entries = std::map<KEY, VALUE>;

 public:
  INT_PTR GetCount() const { return static_cast<INT_PTR>(entries_.size()); }
  INT_PTR GetSize() const { return GetCount(); }
  BOOL IsEmpty() const { return entries_.empty() ? TRUE : FALSE; }

  BOOL Lookup(ARG_KEY key, VALUE& value) const {
    const auto it = entries_.find(KEY(key));
    if (it == entries_.end()) return FALSE;
    value = it->second;
    return TRUE;
  }
  // The value for key, added default-constructed when missing.
  VALUE& operator[](ARG_KEY key) { return entries_[KEY(key)]; }
  void SetAt(ARG_KEY key, ARG_VALUE value) { entries_[KEY(key)] = value; }
  BOOL RemoveKey(ARG_KEY key) { return entries_.erase(KEY(key)) != 0 ? TRUE : FALSE; }
  void RemoveAll() { entries_.clear(); }
  // A hash-table size hint in MFC; nothing to do here.
  void InitHashTable(UINT size, BOOL allocateNow = TRUE) {
    (void)size;
    (void)allocateNow;
  }

  POSITION GetStartPosition() const { return PositionOf(entries_.begin()); }
  void GetNextAssoc(POSITION& position, KEY& key, VALUE& value) const {
    if (position == nullptr) return;
    const auto* entry = reinterpret_cast<const typename Entries::value_type*>(position);
    key = entry->first;
    value = entry->second;
    position = PositionOf(std::next(entries_.find(entry->first)));
  }

 private:
  POSITION PositionOf(typename Entries::const_iterator it) const {
    if (it == entries_.end()) return nullptr;
    return reinterpret_cast<POSITION>(const_cast<typename Entries::value_type*>(&*it));
  }

  Entries entries_;
};
