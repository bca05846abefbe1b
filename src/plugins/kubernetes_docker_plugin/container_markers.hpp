#pragma once
// Literal markers of container tool output that more than one plugin looks for.

#include <string_view>

namespace brevora {

// The line start BuildKit prints when it names the image it built for the default public registry.
inline constexpr std::string_view kBuildKitNamingMarker = "naming to docker.io/";

}  // namespace brevora
