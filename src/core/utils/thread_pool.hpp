// Work-stealing thread pool for fork-join work: the parallel body maps its input chunks over it.
// The process-wide pool is created on first use and replaced by a fresh one in a forked child.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ranges>
#include <span>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace brevora {

class ThreadPool {
 public:
  // Starts `thread_count` workers (at least 1).
  explicit ThreadPool(std::size_t thread_count);
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  // Waits for queued tasks to finish, then joins the workers.
  ~ThreadPool();

  // The process-wide pool, one worker per CPU the process may keep busy (its affinity mask and
  // cgroup CPU quota, read once per process); built on the first call, never destroyed.
  static ThreadPool& global();
  // The number of workers the process-wide pool has, or will have once it is built.
  static std::size_t global_thread_count();

  std::size_t thread_count() const noexcept { return worker_count_; }
  // Whether the calling thread is one of this pool's workers.
  bool on_worker_thread() const noexcept;

  // Work cut into about this many items per worker keeps one slow item from holding up the rest.
  static constexpr std::size_t kTasksPerWorker = 4;

  // Runs `work` on a worker later, without waiting for it: for work whose end nobody awaits,
  // such as freeing what a finished call leaves behind. An exception it throws is dropped.
  void detach(std::function<void()> work);

  // Calls `fn` on every item in parallel and returns the results in item order. The calling thread
  // runs queued tasks while it waits, so `map` may be called from inside a task; tasks of other
  // callers it runs meanwhile see its thread-local settings (an expansion limit, say). When tasks throw,
  // all tasks still run to the end and the exception of the first failing item is rethrown.
  template <std::ranges::random_access_range Items, class Fn>
  auto map(Items&& items, Fn&& fn)
      -> std::vector<std::invoke_result_t<Fn&, std::ranges::range_reference_t<Items>>> {
    // One item or none is run here: waking a worker for it would only add the hand-over.
    if (std::ranges::distance(items) < 2) {
      std::vector<std::invoke_result_t<Fn&, std::ranges::range_reference_t<Items>>> results;
      for (auto&& item : items) results.push_back(std::invoke(fn, item));
      return results;
    }
    return map_beside(std::forward<Items>(items), std::forward<Fn>(fn), [] {});
  }

  // map, with `beside()` run on the calling thread while the workers take the items (the caller
  // then helps with those left). When `beside` throws, its exception is rethrown once the items
  // have run; otherwise the first failing item's, as map does.
  template <std::ranges::random_access_range Items, class Fn, class Beside>
  auto map_beside(Items&& items, Fn&& fn, Beside&& beside)
      -> std::vector<std::invoke_result_t<Fn&, std::ranges::range_reference_t<Items>>> {
    using Result = std::invoke_result_t<Fn&, std::ranges::range_reference_t<Items>>;
    static_assert(!std::is_void_v<Result>, "ThreadPool::map needs a function that returns a value");
    const auto first = std::ranges::begin(items);
    const auto count = static_cast<std::size_t>(std::ranges::distance(items));
    std::vector<std::optional<Result>> slots(count);
    auto body = [&](std::size_t index) { slots[index].emplace(std::invoke(fn, first[index])); };
    auto caller = [&] { std::invoke(beside); };
    run_batch(count,
              TaskBody{&body, [](void* ctx, std::size_t index) { (*static_cast<decltype(body)*>(ctx))(index); }},
              TaskBody{&caller, [](void* ctx, std::size_t) { (*static_cast<decltype(caller)*>(ctx))(); }});
    std::vector<Result> results;
    results.reserve(count);
    for (auto& slot : slots) results.push_back(std::move(*slot));
    return results;
  }

 private:
  struct TaskBody {
    void* ctx;
    void (*call)(void* ctx, std::size_t index);
  };
  struct Batch;
  struct Detached;
  struct Task {
    Batch* batch;
    std::size_t index;
    Detached* detached = nullptr;  // set instead of `batch` for work nobody waits for
  };
  struct alignas(64) WorkerQueue {
    std::mutex mutex;
    std::deque<Task*> tasks;
  };

  // Runs the batch's tasks, and `beside` on the calling thread meanwhile.
  void run_batch(std::size_t count, TaskBody body, TaskBody beside);
  void push_tasks(std::span<Task> tasks);
  Task* find_task();
  Task* pop_back(WorkerQueue& queue);
  Task* pop_front(WorkerQueue& queue);
  void execute(Task& task);
  void wait_for(Batch& batch);
  void worker_loop(std::size_t index);

  const std::size_t worker_count_;
  std::unique_ptr<WorkerQueue[]> queues_;  // one per worker
  WorkerQueue injector_;                   // tasks submitted from threads outside the pool
  std::atomic<std::size_t> pending_{0};    // tasks queued and not yet taken
  std::mutex sleep_mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;  // guarded by sleep_mutex_
  std::vector<std::thread> workers_;
};

}  // namespace brevora
