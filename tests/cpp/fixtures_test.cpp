/*
 * Checks the fixture helpers, first on the real test data folder and then on a temporary one that
 * an environment variable puts in its place.
 */
#include "fixtures.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "test_support.hpp"

namespace brevora::testing_support {
namespace {

TEST(FixturesTest, ReadsTheTestDataFolder) {
    EXPECT_TRUE(std::filesystem::is_directory(test_data_dir()));
    EXPECT_NE(read_fixture("README.md").find("make_fixtures"), std::string::npos);
    EXPECT_THROW(read_fixture("no_such_area/none.txt"), std::runtime_error);
    EXPECT_THROW(fixture_files("no_such_area"), std::runtime_error);
}

TEST(FixturesTest, ListsAnAreaWithoutItsReadmeAndScript) {
    TempDir data;
    data.write("tool/b.log", "second\r\n");
    // The explicit length keeps the NUL byte and what follows it: five letters, the NUL and five
    // more make 11.
    data.write("tool/a.txt", std::string("first\0bytes", 11));
    data.write("tool/README.md", "how");
    data.write("tool/make_fixtures.sh", "#!/bin/sh");
    data.write("tool/nested/c.log", "not listed");
    // From here until the end of the test the helpers read from the temporary folder.
    ScopedEnv env("BREVORA_TEST_DATA", data.path().c_str());
    const std::vector<std::filesystem::path> files = fixture_files("tool");
    // Five files were written; the README, the script and the nested file are left out.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].filename(), "a.txt");
    EXPECT_EQ(files[1].filename(), "b.log");
    EXPECT_EQ(read_fixture("tool/a.txt"), std::string("first\0bytes", 11));  // bytes as they are
    EXPECT_EQ(read_fixture("tool/b.log"), "second\r\n");
}

}  // namespace
}  // namespace brevora::testing_support
