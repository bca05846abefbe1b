#pragma once
// When a text is a bazel build or test run: on evidence that one pasted line cannot give, its
// command line with one more of its run's line forms, or three forms of different kinds.

#include <string_view>

#include "core/plugin_dispatcher/claim_literals.hpp"
#include "core/utils/line_table.hpp"

namespace brevora {

// Whether the text shows a bazel build or test run: a "bazel build" or "bazel test" command at
// a line's very start (behind a shell prompt or none; "# " only in a transcript whose prompts
// show a user and a host) and one line of another form of bazel_run_form, or lines of three
// different forms. Reads only the lines that hold one of bazel_run_literals, each once; allocates
// nothing. `table`: the text's line table, where it has one.
bool holds_bazel_run(std::string_view text, LineTable* table = nullptr);

// The literals without one of which holds_bazel_run fails.
ClaimLiterals bazel_run_literals() noexcept;

}  // namespace brevora
