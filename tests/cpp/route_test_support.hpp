#pragma once
// Runs a test against a route table of its own: the route files it writes (none for a table
// without a "vcs" capability) replace the process-wide table until the end of the scope,
// after which the shipped table is loaded again. Also the names of the block tests that
// accept a text, as the VCS module tests compare them.

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/plugin_config_loader/plugins_config_dir.hpp"
#include "core/plugin_config_loader/route_table.hpp"
#include "test_support.hpp"

namespace brevora::testing_support {

class ScopedRouteTable {
public:
    // Each text is the JSON of one route file.
    explicit ScopedRouteTable(std::initializer_list<std::string_view> route_files = {}) {
        int index = 0;
        for (const std::string_view file : route_files) {
            dir_.write("test" + std::to_string(index++) + "_route.json", file);
        }
        reload_route_table_for_testing(dir_.path());
    }
    ~ScopedRouteTable() { reload_route_table_for_testing(built_plugins_dir()); }
    ScopedRouteTable(const ScopedRouteTable&) = delete;
    ScopedRouteTable& operator=(const ScopedRouteTable&) = delete;

private:
    TempDir dir_;
};

// The names of the tests in `tests` ({name, test} pairs) that accept `text`, in table order,
// joined by blanks.
template <class Tests>
std::string accepted_by(const Tests& tests, std::string_view text) {
    std::string names;
    for (const auto& [name, test] : tests) {
        if (!test(text)) continue;
        if (!names.empty()) names += ' ';
        names += name;
    }
    return names;
}

}  // namespace brevora::testing_support
