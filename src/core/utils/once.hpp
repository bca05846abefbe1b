// Process-wide values built on first use: compiled patterns, lookup tables, the classifier.
// Thread-safe; concurrent first callers wait for the single build, and the value is never destroyed.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <new>
#include <tuple>
#include <type_traits>

namespace brevora {

// A value of type T made by `factory(args...)` on the first call of get(); the arguments are stored
// with the Lazy (plain values such as pointers to string literals). Meant for namespace-scope or
// function-local statics: a Lazy is constant-initialised (it may be declared constinit) and trivially
// destructible, so it takes part in neither static initialisation nor static destruction order. A factory that throws leaves
// the Lazy empty; the exception reaches the caller and the next get() tries again. The factory must
// not call get() on the same Lazy.
template <class T, class... Args>
class Lazy {
 public:
  using Factory = std::remove_const_t<T> (*)(Args...);

  constexpr explicit Lazy(Factory factory, Args... args) noexcept : factory_(factory), args_(args...) {}
  Lazy(const Lazy&) = delete;
  Lazy& operator=(const Lazy&) = delete;

  T& get() const {
    if (T* built = value_.load(std::memory_order_acquire)) return *built;
    return build();
  }
  T& operator*() const { return get(); }
  T* operator->() const { return &get(); }

 private:
  T& build() const {
    std::lock_guard lock(mutex_);
    if (T* built = value_.load(std::memory_order_relaxed)) return *built;
    T* made = ::new (static_cast<void*>(storage_)) T(std::apply(factory_, args_));
    value_.store(made, std::memory_order_release);
    return *made;
  }

  Factory factory_;
  [[no_unique_address]] std::tuple<Args...> args_;
  mutable std::mutex mutex_;
  mutable std::atomic<T*> value_{nullptr};
  alignas(T) mutable std::byte storage_[sizeof(T)]{};
};

}  // namespace brevora
