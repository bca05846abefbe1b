#pragma once
// A short preview of the path behind a "$P" reference ("/.../libz.so"), for plugins that
// show a reader where a compacted path points.

#include <string>
#include <string_view>

#include "core/dictionary_manager/dictionary_manager.hpp"

namespace brevora {

// For a registered "$P" reference of a present manager whose path has more than two
// "/"-separated parts: the first part, "/.../" and the last part. Otherwise a copy of the
// text.
std::string preview_path_reference(const DictionaryManager* manager, std::string_view text);

}  // namespace brevora
