#pragma once
// The key-value reader: the grammar over a file's bytes in any of its encodings, the entry list
// it fills, and the look-ups over that list or over a list of strings.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/KviIniFile.h"

// A loaded file's entries, each "name=value" followed by the unread marker until a look-up reads
// it, kept as views into a few blocks of text: a large file costs a few allocations, not one per
// entry.
class TKviEntries {
  public:
    size_t size() const { return slots_.size(); }
    bool empty() const { return slots_.empty(); }
    // The k-th entry as the list of strings would hold it.
    std::wstring_view operator[](size_t k) const { return {slots_[k].Begin, slots_[k].Length}; }
    // Shortens the k-th entry to its first `length` characters.
    void Cut(size_t k, size_t length) { slots_[k].Length = length; }

    // Appends "section:key=value" (just "key=value" outside a section), unread.
    void Add(std::wstring_view section, std::wstring_view key, std::wstring_view value);
    // Room for `entries` entries, so that the list of views need not regrow.
    void Reserve(size_t entries);
    void clear();
    // The entries as strings, for callers that keep a list of their own.
    std::vector<std::wstring> Strings() const;

  private:
    struct TSlot {
        const wchar_t* Begin;
        size_t Length;
    };
    // The text sits in blocks of a fixed size rather than one buffer that grows: a block is
    // small enough for the allocator to hand the same memory to the next load, where one large
    // buffer would come fresh from the system (and be faulted in page by page) every time.
    static constexpr size_t BLOCK_CHARS = size_t{1} << 16;
    std::vector<std::unique_ptr<wchar_t[]>> blocks_;
    size_t blockUsed_ = 0, blockSize_ = 0;
    std::vector<TSlot> slots_;
};

// The file's entries in place of the list's (see TKviIniFile::CalLoadFromFile): 0, 2 no such
// file, 3 a line dropped. Throws TFileError when the file exists but cannot be read. A trace, when
// given, is added to, not cleared.
int32_t KviLoadEntries(const std::wstring& sFile, TKviEntries& entries,
                       TKviLoadTrace* trace = nullptr);
// The same grammar over bytes already read: 0 or 3.
int32_t KviParseEntries(const std::vector<uint8_t>& bytes, TKviEntries& entries,
                        TKviLoadTrace* trace = nullptr);

// The look-ups of TKviIniFile, over either kind of list (TKviEntries or
// std::vector<std::wstring>), with the same results on the same entries.
template <class TList>
int32_t KviCalibrateIndex(TList& list, const std::wstring& item);
template <class TList>
void KviCalibrateGet(TList& list, const std::wstring& item, int32_t& num);
template <class TList>
void KviCalibrateGet(TList& list, const std::wstring& item, double& num);
template <class TList>
void KviCalibrateGet(TList& list, const std::wstring& item, std::wstring& data);
template <class TList>
int32_t KviCalFileValidate(const std::wstring& sFile, TList& list);

// The first entry of each name in one walk of the list (a big file then costs one walk instead
// of one per name), nothing marked; -1 where there is none.
template <class TList>
std::vector<int32_t> KviFirstNamedAll(const TList& list, const std::vector<std::wstring>& items);
// Marks the entry at idx (from a look-up of a name `nameLength` long) read and gives its value:
// false when idx is -1 or the value is empty.
template <class TList>
bool KviTakeValue(TList& list, int32_t idx, size_t nameLength, std::wstring_view& value);
