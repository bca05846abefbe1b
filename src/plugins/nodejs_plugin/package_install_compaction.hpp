#pragma once
// Package installs of the nodejs line driver: a pnpm, yarn or npm install run shrinks to one or a
// few counted summary lines ("[PNPM] install deprecated=...", "[YARN] install warnings=... steps=...",
// "added N packages in ..."). Each compactor stops at the first line that is not part of the
// install and declines when it found nothing to count or its summary would not be shorter than
// the lines it looked at.

#include "plugins/nodejs_plugin/node_compactor.hpp"

namespace brevora::nodejs_plugin {

// Deprecation warnings counted, the last "Packages: " and "Progress: " lines and the "Done in "
// line kept; lock-file and resolution notes absorbed.
CompactorResult compress_pnpm_install(RemainingLines lines);

// "warning " lines and "[n/4]" steps counted, the "Done in " line kept; the banner, "success "
// and "info " lines absorbed.
CompactorResult compress_yarn_install(RemainingLines lines);

// "npm WARN deprecated" lines counted (named from three on), the count and duration of the last
// "added N packages" line, the audit line kept; script echoes and funding notes absorbed.
CompactorResult compress_npm_install(RemainingLines lines);

}  // namespace brevora::nodejs_plugin
