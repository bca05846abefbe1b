#pragma once
// The bad-input check of plugin tests: large and hostile texts through every operation of a
// plugin, each text within a time limit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "plugin_test_support.hpp"
#include "test_support.hpp"

namespace brevora::testing_support {

// A named bad input: 10^5 lines of one kind, a 1 MB line, hostile records, invalid bytes.
struct BadInput {
    const char* name;
    std::string text;
};

// Checks that can_handle, compress with a manager, decompress of that output and of the text
// itself, and normalize take less than `limit` seconds together on each input.
inline void expect_bad_inputs_handled(const Plugin& plugin, const std::vector<BadInput>& inputs, double limit = 5.0) {
    for (const BadInput& input : inputs) {
        SCOPED_TRACE(input.name);
        const double seconds = seconds_of([&] {
            DictionaryManager manager;
            plugin.can_handle(make_slice(input.text));
            const std::string out = compress_to_text(plugin, input.text, &manager);
            const Dictionary dictionary = export_dictionary(manager);
            plugin.decompress(out, dictionary);
            plugin.decompress(input.text, dictionary);
            plugin.normalize(input.text);
        });
        EXPECT_LT(seconds, limit);
    }
}

}  // namespace brevora::testing_support
