#pragma once
// The error of restoring a text from a CompressionOutput: a stable "E_REHYDRATION_" code
// per variant, followed by the offending reference or the size limit.

#include <stdexcept>
#include <string>
#include <string_view>

namespace brevora {

class RehydrationError : public std::runtime_error {
public:
    enum class Kind {
        UnknownToken,          // a reference left in the restored text
        DictResolutionFailed,  // a reference left in an expanded DictRef token
        ExpansionLimit,        // the restored text would exceed the limit (bytes in the detail)
    };

    RehydrationError(Kind kind, std::string_view detail);

    Kind kind() const noexcept { return kind_; }
    const std::string& detail() const noexcept { return detail_; }

private:
    Kind kind_;
    std::string detail_;
};

}  // namespace brevora
