// SPDX-License-Identifier: GPL-3.0-or-later
// What the file layers share of their temporary files: the form of the names,
// the registry of the names that exist now, and the once-a-folder sweep of
// leftovers. Each layer brings the system's calls: its random bytes, its
// paths (char or wchar_t), and how it tells a leftover from a file in use.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace meteotab {

// Temporary files: ".meteotab-" and 8 random letters or digits, then ".tmp",
// in the folder of the target. The name is short, so any target name the
// folder takes works, and unpredictable, so no other program lays one out in
// advance.
inline constexpr std::string_view kTempPrefix = ".meteotab-";
inline constexpr std::string_view kTempSuffix = ".tmp";
inline constexpr std::size_t kTempRandomChars = 8;
using TempRandomBytes = std::array<unsigned char, kTempRandomChars>;

// Whether the bare name `name` has the form of a temporary file's.
template <typename Char>
bool isTemporaryName(std::basic_string_view<Char> name) {
  if (name.size() != kTempPrefix.size() + kTempRandomChars + kTempSuffix.size()) return false;
  for (std::size_t i = 0; i < kTempPrefix.size(); ++i) {
    if (name[i] != static_cast<Char>(kTempPrefix[i])) return false;
  }
  for (std::size_t i = 0; i < kTempSuffix.size(); ++i) {
    if (name[name.size() - kTempSuffix.size() + i] != static_cast<Char>(kTempSuffix[i]))
      return false;
  }
  for (Char c : name.substr(kTempPrefix.size(), kTempRandomChars)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

// The bare name of a temporary file made of `random`.
inline std::string temporaryFileName(const TempRandomBytes& random) {
  constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name(kTempPrefix);
  for (unsigned char r : random) name += kAlphabet[r % (sizeof kAlphabet - 1)];
  name += kTempSuffix;
  return name;
}

// Bytes for a name where the system has no random ones to give (early boot):
// the clock, the process and a count of the calls (threads may ask at once)
// still make a name that a collision retry gets past.
inline TempRandomBytes weakRandomBytes(std::uint64_t processId) {
  static std::atomic<std::uint64_t> calls{0};
  std::uint64_t state =
      (static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
       (processId << 32)) +
      0x9E3779B97F4A7C15u * calls.fetch_add(1, std::memory_order_relaxed);
  state = state * 6364136223846793005u + 1442695040888963407u;
  TempRandomBytes random;
  for (std::size_t i = 0; i < random.size(); ++i)
    random[i] = static_cast<unsigned char>(state >> (8 * i));
  return random;
}

// The paths of the temporary files that exist now, for a handler of a signal
// that ends the program to remove: fixed slots, each published only once its
// text is complete. The threads that write files claim and free slots under a
// lock, which the handler never takes: it reads the published slots alone.
// Enough slots for the network files of every report held through a run and
// one file of each of 64 workers; a path that finds no slot, or is too long
// for one, is left to the next run's sweep of leftovers.
template <typename Char, std::size_t kPathSize>
class PendingNames {
 public:
  void remember(std::basic_string_view<Char> path) noexcept {
    if (path.size() >= kPathSize) return;
    std::lock_guard held(lock_);
    for (Slot& slot : slots_) {
      if (slot.used.load(std::memory_order_relaxed)) continue;
      std::copy(path.begin(), path.end(), slot.path);
      slot.path[path.size()] = Char{};
      slot.used.store(true, std::memory_order_release);
      return;
    }
  }

  void forget(std::basic_string_view<Char> path) noexcept {
    std::lock_guard held(lock_);
    for (Slot& slot : slots_) {
      if (slot.used.load(std::memory_order_relaxed) && path == slot.path) {
        slot.used.store(false, std::memory_order_release);
        return;
      }
    }
  }

  // Calls `remove` with each path published now, without the lock: safe in a
  // signal handler when `remove` is.
  template <typename Remove>
  void forEachPublished(Remove remove) const noexcept {
    for (const Slot& slot : slots_) {
      if (slot.used.load(std::memory_order_acquire)) remove(slot.path);
    }
  }

 private:
  struct Slot {
    std::atomic<bool> used{false};
    Char path[kPathSize] = {};
  };
  Slot slots_[128];
  std::mutex lock_;
};

// Whether `folder` is swept for leftovers for the first time in this process:
// each folder is looked at once.
inline bool firstSweepOf(const std::string& folder) {
  static std::mutex lock;
  static std::set<std::string> swept;
  std::lock_guard held(lock);
  return swept.insert(folder).second;
}

}  // namespace meteotab
