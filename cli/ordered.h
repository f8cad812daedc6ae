// SPDX-License-Identifier: GPL-3.0-or-later
// Tasks run on several threads, their results taken in task order as a plain
// loop would give them, with a bounded number of results waiting.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace meteotab {

// Runs produce(0) to produce(count - 1) on `workers` threads and hands each
// result to consume(i, result) on the calling thread, in the order of i;
// before(i) is called on the calling thread just before it waits for result i.
// A worker starts task i only once the result of task i - window has been
// taken, so at most `window` results exist at a time, those being made
// included, and a worker far ahead of the consumer waits. With one worker
// (or when no thread can be started) the tasks run on the calling thread,
// each between before(i) and consume(i).
// An exception thrown by produce(i) is thrown again here when result i is
// due; one thrown by before or consume ends the run. Either way the workers
// finish the tasks they are on, start no other, and are joined before the
// exception leaves.
// REQUIRES: workers >= 1, window >= 1; produce may be called from several
// threads at once.
template <typename Result, typename Produce, typename Before, typename Consume>
void runOrdered(std::size_t count, std::size_t workers, std::size_t window, Produce produce,
                Before before, Consume consume) {
  auto sequential = [&] {
    for (std::size_t i = 0; i < count; ++i) {
      before(i);
      Result result = produce(i);
      consume(i, result);
    }
  };
  if (workers <= 1 || count <= 1) return sequential();

  struct Slot {
    std::optional<Result> result;
    std::exception_ptr error;
    bool ready = false;
  };
  std::vector<Slot> slots(window);
  std::mutex mutex;
  std::condition_variable resultReady;  // the consumer waits on it
  std::condition_variable slotFree;     // the workers wait on it
  std::size_t next = 0;                 // the next task to start
  std::size_t taken = 0;                // results taken so far
  bool stop = false;

  auto work = [&] {
    std::unique_lock lock(mutex);
    while (true) {
      slotFree.wait(lock, [&] { return stop || next >= count || next < taken + window; });
      if (stop || next >= count) return;
      const std::size_t i = next++;
      lock.unlock();
      std::optional<Result> result;
      std::exception_ptr error;
      try {
        result.emplace(produce(i));
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      Slot& slot = slots[i % window];
      slot.result = std::move(result);
      slot.error = error;
      slot.ready = true;
      if (i == taken) resultReady.notify_one();
    }
  };

  // Stops and joins the workers however the consumer leaves.
  struct Workers {
    std::vector<std::thread> threads;
    std::mutex& mutex;
    std::condition_variable& slotFree;
    bool& stop;
    ~Workers() {
      {
        std::lock_guard lock(mutex);
        stop = true;
      }
      slotFree.notify_all();
      for (std::thread& thread : threads) thread.join();
    }
  } pool{{}, mutex, slotFree, stop};
  try {
    for (std::size_t w = 0; w < workers; ++w) pool.threads.emplace_back(work);
  } catch (const std::system_error&) {
    // The threads started so far do the work; without any, the caller does.
    if (pool.threads.empty()) return sequential();
  }

  for (std::size_t i = 0; i < count; ++i) {
    before(i);
    std::optional<Result> result;
    std::exception_ptr error;
    {
      std::unique_lock lock(mutex);
      Slot& slot = slots[i % window];
      resultReady.wait(lock, [&] { return slot.ready; });
      result = std::move(slot.result);
      error = slot.error;
      slot = Slot{};
      taken = i + 1;
    }
    slotFree.notify_all();
    if (error) std::rethrow_exception(error);
    consume(i, *result);
  }
}

}  // namespace meteotab
