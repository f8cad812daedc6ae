// SPDX-License-Identifier: GPL-3.0-or-later
// The import of a station's observation file into the record table.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "observations/record.h"
#include "platform/files.h"

namespace meteotab {

// The record table's rows when no file held more: an import never leaves it
// shorter, so that the rows past the record count read as before.
inline constexpr int kRecordCapacity = 50000;
// The most records a file may hold: the table grows to a longer file's record
// count up to this bound (112 MB), and a file with more fails the import.
inline constexpr int kMaxRecords = 1000000;
using Record = std::array<double, kRecordColumns>;

// The standard allocator, except that an element made without a value
// (resize(n), emplace_back()) is default-initialised: a record made so holds
// no set value until it is written. The import writes every row it uses, so
// that a fresh table is not zeroed first only to be overwritten.
template <class T>
struct DefaultInitAllocator {
  using value_type = T;

  DefaultInitAllocator() = default;
  template <class U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept { std::allocator<T>().deallocate(p, n); }

  template <class U>
  void construct(U* p) noexcept(noexcept(::new (static_cast<void*>(p)) U)) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <class U>
  bool operator==(const DefaultInitAllocator<U>&) const noexcept {
    return true;
  }
};

// The record table: a vector of records whose resize(n) leaves the new rows
// unset (resize(n, Record{}) zeroes them). Everything else is std::vector's.
using RecordTable = std::vector<Record, DefaultInitAllocator<Record>>;

// The bytes of a file being read, not set to anything first, and a byte after
// them for the reader's own use, behind a few bytes a line reader may load. A copy starts empty: they are work space,
// not state.
class ReadBuffer {
 public:
  ReadBuffer() = default;
  ReadBuffer(const ReadBuffer&) {}
  ReadBuffer& operator=(const ReadBuffer&) { return *this; }
  ReadBuffer(ReadBuffer&&) noexcept = default;
  ReadBuffer& operator=(ReadBuffer&&) noexcept = default;
  ~ReadBuffer() = default;

  // The bytes; kPadding bytes before them and kTail bytes after the byte
  // after them may be read too (never written): a line reader's window.
  char* data() { return bytes_.get() + kPadding; }
  static constexpr std::size_t kPadding = 8;
  static constexpr std::size_t kTail = 128;
  std::size_t size() const { return size_; }
  // Makes the buffer `size` bytes long (and the byte after them), keeping
  // its first `keep` bytes. REQUIRES: keep <= size(), keep <= size.
  void allocate(std::size_t size, std::size_t keep);

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
};

// The import's own work space: the read buffer and the second record table,
// kept from one import to the next so that no later import allocates. Only
// the import looks inside; callers just keep it beside the record table.
class ImportWorkspace {
 public:
  ImportWorkspace() = default;
  // A copy starts without the second table: its rows are work space, set
  // only while an import fills them.
  ImportWorkspace(const ImportWorkspace& other) : keepLimit_(other.keepLimit_) {}
  ImportWorkspace& operator=(const ImportWorkspace& other) {
    if (this != &other) {
      table_ = RecordTable();
      readBuffer_ = ReadBuffer();
      keepLimit_ = other.keepLimit_;
    }
    return *this;
  }
  ImportWorkspace(ImportWorkspace&&) noexcept = default;
  ImportWorkspace& operator=(ImportWorkspace&&) noexcept = default;
  ~ImportWorkspace() = default;

  // The most bytes of a file the import holds in memory, 512 KiB unless set.
  // A file up to that size is read once, both passes going through the
  // bytes held; a larger one is read in blocks through a window of that size,
  // and again from its start for the value pass when it has lines the line
  // readers do not take. Tests set a small size to
  // make the reader meet the buffer's end often and read files twice.
  // REQUIRES: bytes >= 64.
  void setReadBufferSize(std::size_t bytes) {
    keepLimit_ = bytes;
    readBuffer_ = ReadBuffer();
  }

 private:
  friend class Importer;
  // The second record table, from the second import on. Only rows below the
  // record count of the import that last filled it are set.
  RecordTable table_;
  ReadBuffer readBuffer_;
  std::size_t keepLimit_ = 0;  // 0: the default
};

// What the last successful import left: the program-wide data the exports,
// the window, the command line and the analysis read.
struct ObservationData {
  // Empty until the first import, then kRecordCapacity rows, or more once a
  // file of more records was imported (at least its record count); never
  // shorter again.
  // Rows at and above recordCount hold what earlier imports left there, or
  // zeros.
  RecordTable records;
  int recordCount = 0;   // 0 until the first successful import
  std::string fileCode;  // the file code in force; empty until then

  ImportWorkspace workspace;  // not published state: the import's alone
};

struct ImportResult {
  std::string firstYear;  // year of the record at index 1, rounded half to even
  std::string lastYear;   // year of the last record, rounded half to even
  std::string fileCode;
};

// Reads data folder + file code + ".m02" into `data`. `station` is the chosen
// station, 0..223; one without an entry keeps the file code in force.
// A file of more than kMaxRecords records fails with TooManyRecords.
// On failure throws Error (std::bad_alloc when memory runs out) and leaves
// `data` exactly as it was. The Error's place is the file's name; a token
// that is no number adds its line, its field (both counted from 1, the
// fields of the line told apart by blanks) and its text:
// "data/F21946V4.m02, line 500, field 6: '4O'". The file is closed on every path.
ImportResult importObservations(ObservationData& data, int station, const std::string& folder,
                                FileSystem& fs = systemFileSystem());

// The year text of a year value: rounded to the nearest integer, a tie to the
// even one, in decimal with a "-" when negative ("1990", "-5", "0").
std::string yearText(double year);

}  // namespace meteotab
