#pragma once
// The bad-input check of plugin tests: large and hostile texts through every operation of a
// plugin, each text in time that grows linearly with its size.

#include <gtest/gtest.h>

#include <string>

#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "plugin_test_support.hpp"

namespace brevora::testing_support {

// A named bad input: 10^5 lines of one kind, a 1 MB line, hostile records, invalid bytes.
using BadInput = NamedText;

// Checks that can_handle, compress with a manager, decompress of that output and of the text
// itself, and normalize together take time that grows linearly on each input.
inline void expect_bad_inputs_handled(const Plugin& plugin, const NamedTextsAtScale& inputs) {
    expect_each_text_handled_in_linear_time(inputs, [&](const std::string& text) {
        DictionaryManager manager;
        plugin.can_handle(make_slice(text));
        const std::string out = compress_to_text(plugin, text, &manager);
        const Dictionary dictionary = export_dictionary(manager);
        plugin.decompress(out, dictionary);
        plugin.decompress(text, dictionary);
        plugin.normalize(text);
    });
}

}  // namespace brevora::testing_support
