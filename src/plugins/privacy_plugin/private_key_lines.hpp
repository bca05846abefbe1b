#pragma once
// Which lines of a text belong to a PEM private-key block, from its BEGIN line to its END
// line: such a block is redacted only as a whole, so its lines must reach one slice together.

#include <string_view>

namespace brevora {

// Follows one text's lines in order; confined to one thread.
class PrivateKeyLines {
public:
    // Whether `line`, the next line of the text, lies within a private-key block (its BEGIN
    // and END lines included).
    bool within(std::string_view line) noexcept;

private:
    bool open_ = false;  // a BEGIN line came and its END line has not yet
};

}  // namespace brevora
