#include "core/utils/thread_pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <exception>

#include "core/utils/usable_cpus.hpp"

namespace brevora {

namespace {

// Which pool, if any, the current thread works for, and its queue.
struct WorkerIdentity {
  const ThreadPool* pool = nullptr;
  std::size_t index = 0;
};
thread_local WorkerIdentity t_worker;

// The process-wide pool. Fork handlers hold the mutex across fork(), so the child never inherits a
// half-built pool; in the child the old pool, whose threads do not exist there, is abandoned.
std::mutex g_global_mutex;
std::atomic<ThreadPool*> g_global{nullptr};
bool g_fork_handlers_installed = false;  // guarded by g_global_mutex

void before_fork() { g_global_mutex.lock(); }
void after_fork_in_parent() { g_global_mutex.unlock(); }
void after_fork_in_child() {
  g_global.store(nullptr, std::memory_order_relaxed);
  g_global_mutex.unlock();
}

}  // namespace

struct ThreadPool::Detached {
  std::function<void()> work;
  Task task;
};

struct ThreadPool::Batch {
  TaskBody body;
  std::vector<std::exception_ptr> errors;  // one slot per task, read after the batch finished
  std::atomic<std::size_t> remaining;      // decremented under `mutex`
  std::mutex mutex;
  std::condition_variable done;
};

ThreadPool::ThreadPool(std::size_t thread_count)
    : worker_count_(std::max<std::size_t>(1, thread_count)),
      queues_(std::make_unique<WorkerQueue[]>(worker_count_)) {
  workers_.reserve(worker_count_);
  try {
    for (std::size_t i = 0; i < worker_count_; ++i) workers_.emplace_back([this, i] { worker_loop(i); });
  } catch (...) {
    {
      std::lock_guard lock(sleep_mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) worker.join();
    throw;
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(sleep_mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

ThreadPool& ThreadPool::global() {
  if (ThreadPool* pool = g_global.load(std::memory_order_acquire)) return *pool;
  std::lock_guard lock(g_global_mutex);
  if (ThreadPool* pool = g_global.load(std::memory_order_relaxed)) return *pool;
  if (!g_fork_handlers_installed) {
    pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
    g_fork_handlers_installed = true;
  }
  auto* pool = new ThreadPool(global_thread_count());
  g_global.store(pool, std::memory_order_release);
  return *pool;
}

std::size_t ThreadPool::global_thread_count() {
  static const std::size_t count = usable_cpu_count();
  return count;
}

bool ThreadPool::on_worker_thread() const noexcept { return t_worker.pool == this; }

void ThreadPool::run_batch(std::size_t count, TaskBody body, TaskBody beside) {
  Batch batch{body, std::vector<std::exception_ptr>(count), {count}, {}, {}};
  std::vector<Task> tasks(count);
  for (std::size_t i = 0; i < count; ++i) tasks[i] = Task{&batch, i};
  if (count != 0) push_tasks(tasks);
  std::exception_ptr beside_error;
  try {
    beside.call(beside.ctx, 0);
  } catch (...) {
    beside_error = std::current_exception();
  }
  if (count != 0) wait_for(batch);
  if (beside_error) std::rethrow_exception(beside_error);
  for (const auto& error : batch.errors) {
    if (error) std::rethrow_exception(error);
  }
}

void ThreadPool::push_tasks(std::span<Task> tasks) {
  WorkerQueue& queue = t_worker.pool == this ? queues_[t_worker.index] : injector_;
  // Counted before they become visible, so `pending_` never undercounts the queued tasks.
  pending_.fetch_add(tasks.size(), std::memory_order_release);
  {
    std::lock_guard lock(queue.mutex);
    for (Task& task : tasks) queue.tasks.push_back(&task);
  }
  // Passing through the sleep mutex orders the count before any worker's check-then-wait.
  { std::lock_guard lock(sleep_mutex_); }
  wake_.notify_all();
}

ThreadPool::Task* ThreadPool::pop_back(WorkerQueue& queue) {
  std::lock_guard lock(queue.mutex);
  if (queue.tasks.empty()) return nullptr;
  Task* task = queue.tasks.back();
  queue.tasks.pop_back();
  pending_.fetch_sub(1, std::memory_order_relaxed);
  return task;
}

ThreadPool::Task* ThreadPool::pop_front(WorkerQueue& queue) {
  std::lock_guard lock(queue.mutex);
  if (queue.tasks.empty()) return nullptr;
  Task* task = queue.tasks.front();
  queue.tasks.pop_front();
  pending_.fetch_sub(1, std::memory_order_relaxed);
  return task;
}

// A worker takes its own newest task first, then the oldest submitted from outside, then steals the
// oldest task of another worker. Other threads take from the injector and steal.
ThreadPool::Task* ThreadPool::find_task() {
  if (pending_.load(std::memory_order_acquire) == 0) return nullptr;
  const bool is_worker = t_worker.pool == this;
  if (is_worker) {
    if (Task* task = pop_back(queues_[t_worker.index])) return task;
  }
  if (Task* task = pop_front(injector_)) return task;
  const std::size_t start = is_worker ? t_worker.index + 1 : 0;
  for (std::size_t k = 0; k < worker_count_; ++k) {
    const std::size_t victim = (start + k) % worker_count_;
    if (is_worker && victim == t_worker.index) continue;
    if (Task* task = pop_front(queues_[victim])) return task;
  }
  return nullptr;
}

void ThreadPool::detach(std::function<void()> work) {
  auto* detached = new Detached{std::move(work), Task{nullptr, 0}};
  detached->task.detached = detached;
  push_tasks(std::span<Task>(&detached->task, 1));
}

void ThreadPool::execute(Task& task) {
  if (Detached* detached = task.detached) {
    try {
      detached->work();
    } catch (...) {
    }
    delete detached;
    return;
  }
  Batch& batch = *task.batch;
  const std::size_t index = task.index;
  try {
    batch.body.call(batch.body.ctx, index);
  } catch (...) {
    batch.errors[index] = std::current_exception();
  }
  // The waiter may free the batch as soon as it sees the count at 0 under the mutex, so the last
  // touch of the batch happens inside this lock.
  std::lock_guard lock(batch.mutex);
  if (batch.remaining.fetch_sub(1, std::memory_order_acq_rel) == 1) batch.done.notify_all();
}

// Runs queued tasks (of any batch) until none is left to take, then sleeps until the batch's tasks,
// all taken by other threads by then, have finished.
void ThreadPool::wait_for(Batch& batch) {
  while (batch.remaining.load(std::memory_order_acquire) != 0) {
    if (Task* task = find_task()) {
      execute(*task);
      continue;
    }
    std::unique_lock lock(batch.mutex);
    batch.done.wait(lock, [&] { return batch.remaining.load(std::memory_order_relaxed) == 0; });
  }
  std::lock_guard lock(batch.mutex);  // the last finisher has left the batch
}

void ThreadPool::worker_loop(std::size_t index) {
  // Allocates this thread's share of the library's and the C++ runtime's thread-local data now,
  // as it starts, rather than at a first use in the middle of a task.
  t_worker = WorkerIdentity{this, index};
  (void)std::uncaught_exceptions();
  for (;;) {
    if (Task* task = find_task()) {
      execute(*task);
      continue;
    }
    std::unique_lock lock(sleep_mutex_);
    wake_.wait(lock, [&] { return stopping_ || pending_.load(std::memory_order_acquire) != 0; });
    if (stopping_ && pending_.load(std::memory_order_acquire) == 0) return;
  }
}

}  // namespace brevora
