#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/environment.hpp"

#include "test_support.hpp"

namespace brevora {
namespace {

// One walk for several names finds what a look for each name on its own finds: names that begin
// another set name, a set name that another begins, empty and unset values.
TEST(EnvironmentTest, NamesFoundInOneWalkAreThoseFoundOneByOne) {
    testing_support::ScopedEnv a("BV_ENV_TEST_A", "1");
    testing_support::ScopedEnv ab("BV_ENV_TEST_AB", "two=2");
    testing_support::ScopedEnv empty("BV_ENV_TEST_EMPTY", "");
    testing_support::ScopedEnv unset("BV_ENV_TEST_UNSET", nullptr);
    const std::vector<std::vector<std::string_view>> cases = {
        {"BV_ENV_TEST_A", "BV_ENV_TEST_AB"},
        {"BV_ENV_TEST_AB", "BV_ENV_TEST_A"},
        {"BV_ENV_TEST_", "BV_ENV_TEST_A", "BV_ENV_TEST_ABC"},
        {"BV_ENV_TEST_EMPTY", "BV_ENV_TEST_UNSET", "BV_ENV_TEST_EMPTY"},
        {"BV_ENV_TEST_UNSET"},
        {"BV_ENV_TEST_A", "PATH", "B", "BV_ENV_TEST_AB"},
        {},
    };
    for (const std::vector<std::string_view>& names : cases) {
        std::vector<std::optional<std::string_view>> values(names.size(), std::string_view("stale"));
        process_env_views(names, values);
        for (std::size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i]);
            EXPECT_EQ(values[i], process_env_view(std::string(names[i]).c_str()));
        }
    }
    std::array<std::optional<std::string_view>, 2> values;
    process_env_views(std::array<std::string_view, 2>{"BV_ENV_TEST_AB", "BV_ENV_TEST_EMPTY"}, values);
    EXPECT_EQ(values[0], std::optional<std::string_view>("two=2"));
    EXPECT_EQ(values[1], std::optional<std::string_view>(""));
}

// A name is looked up whole whatever its length.
TEST(EnvironmentTest, ProcessEnvReadsNamesOfAnyLength) {
    const std::string long_name = "BV_ENV_TEST_" + std::string(80, 'L');
    testing_support::ScopedEnv short_one("BV_ENV_TEST_S", "short");
    testing_support::ScopedEnv long_one(long_name.c_str(), "long");
    EXPECT_EQ(process_env("BV_ENV_TEST_S"), std::optional<std::string>("short"));
    EXPECT_EQ(process_env(long_name), std::optional<std::string>("long"));
    EXPECT_EQ(process_env(std::string_view(long_name).substr(0, 63)), std::nullopt);
    EXPECT_EQ(process_env("BV_ENV_TEST_UNSET_NAME"), std::nullopt);
}

}  // namespace
}  // namespace brevora
