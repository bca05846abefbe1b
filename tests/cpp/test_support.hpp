// Helpers shared by the C++ tests: temporary directories, scoped working directory and
// environment changes, a recorder of diagnostic events, threads released together, and long
// texts made and compared.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/utils/diagnostics.hpp"

namespace brevora::testing_support {

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "brevora-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes `bytes` to the relative path `name`, creating its directories.
    std::filesystem::path write(const std::filesystem::path& name, std::string_view bytes) const {
        const std::filesystem::path file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

    std::filesystem::path mkdir(const std::filesystem::path& name) const {
        std::filesystem::create_directories(path_ / name);
        return path_ / name;
    }

private:
    std::filesystem::path path_;
};

// Makes `dir` the working directory until the end of the scope.
class CurrentDirGuard {
public:
    explicit CurrentDirGuard(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~CurrentDirGuard() { std::filesystem::current_path(saved_); }
    CurrentDirGuard(const CurrentDirGuard&) = delete;
    CurrentDirGuard& operator=(const CurrentDirGuard&) = delete;

private:
    std::filesystem::path saved_;
};

// Sets an environment variable (unsets it when `value` is null) until the end of the scope,
// then restores the old value or absence.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        apply(value);
    }
    ~ScopedEnv() { apply(old_ ? old_->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void apply(const char* value) const {
        if (value) {
            ::setenv(name_.c_str(), value, 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

    std::string name_;
    std::optional<std::string> old_;
};

struct RecordedEvent {
    DiagLevel level;
    std::string target;
    std::string message;
};

// Records every event at `level` or above while installed; removes itself at the end of the scope.
class EventRecorder {
public:
    explicit EventRecorder(DiagLevel level = DiagLevel::Trace) : sink_(std::make_shared<Sink>()) {
        set_diagnostic_sink(sink_, level);
    }
    ~EventRecorder() { set_diagnostic_sink(nullptr); }
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    std::vector<RecordedEvent> events() const {
        std::lock_guard lock(sink_->mutex);
        return sink_->events;
    }

    // Whether an event with exactly this level, target and message was recorded.
    bool has(DiagLevel level, std::string_view target, std::string_view message) const {
        std::lock_guard lock(sink_->mutex);
        for (const RecordedEvent& e : sink_->events) {
            if (e.level == level && e.target == target && e.message == message) return true;
        }
        return false;
    }

    void clear() {
        std::lock_guard lock(sink_->mutex);
        sink_->events.clear();
    }

private:
    struct Sink : DiagnosticSink {
        void on_event(const DiagEvent& event) override {
            std::lock_guard lock(mutex);
            events.push_back({event.level, std::string(event.target), std::string(event.message)});
        }
        mutable std::mutex mutex;
        std::vector<RecordedEvent> events;
    };
    std::shared_ptr<Sink> sink_;
};

// Runs `body(thread_index)` on `threads` threads released together, and joins them.
template <class Body>
void run_on_threads(int threads, Body body) {
    std::latch start(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            start.arrive_and_wait();
            body(t);
        });
    }
    for (auto& thread : pool) thread.join();
}

// `piece` written `times` times in a row.
inline std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Whether two long texts are equal; when not, where they first differ and the bytes around
// it, instead of the whole difference gtest would work out for texts of many megabytes.
inline ::testing::AssertionResult same_long_text(std::string_view a, std::string_view b) {
    if (a == b) return ::testing::AssertionSuccess();
    const std::size_t at = static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
    const auto around = [&](std::string_view text) { return std::string(text.substr(at < 40 ? 0 : at - 40, 80)); };
    return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size() << ", first differing at "
                                         << at << ": [" << around(a) << "] against [" << around(b) << "]";
}

}  // namespace brevora::testing_support
