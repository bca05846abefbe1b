#pragma once
// Helpers of the configuration tests: a temporary directory tree, a scoped change of
// the working directory, and a sink that records diagnostic events.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/diagnostics.hpp"

namespace brevora::testing_support {

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "brevora-config-XXXXXX").string();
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

struct RecordedEvent {
    DiagLevel level;
    std::string target;
    std::string message;
};

// Records every event while installed; removes itself at the end of the scope.
class EventRecorder {
public:
    EventRecorder() : sink_(std::make_shared<Sink>()) { set_diagnostic_sink(sink_, DiagLevel::Trace); }
    ~EventRecorder() { set_diagnostic_sink(nullptr); }
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    std::vector<RecordedEvent> events() const {
        std::lock_guard lock(sink_->mutex);
        return sink_->events;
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

}  // namespace brevora::testing_support
