#pragma once
// The error of a compression run: a stable code per stage, with the stage's own
// display text after the colon.

#include <stdexcept>
#include <string>
#include <string_view>

namespace brevora {

class PipelineError : public std::runtime_error {
public:
    enum class Kind { Stream, Slicer, Dispatcher, Dictionary, Dedup, Io, Custom };

    PipelineError(Kind kind, std::string_view detail);

    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

}  // namespace brevora
