// The source tree's tests/data folder, compiled into this one object alone, so that the test
// and benchmark objects that read fixtures do not change with where the tree lies.
#include "fixtures.hpp"

namespace brevora::testing_support {

const char* compiled_test_data_dir() noexcept { return BREVORA_SOURCE_TEST_DATA; }

}  // namespace brevora::testing_support
