#pragma once
// The line patterns of Maven console output that the maven plugin's rules and its build summary
// share, compiled once per process on first use. Each is applied to one line (or, in detection,
// to the whole slice): "^" and "$" are the ends of that text.

#include "core/utils/regex.hpp"

namespace brevora {

// '[INFO] ------' (five dashes or more, nothing else).
const Regex& maven_separator_regex();
// '[2024-01-15T10:30:00.123Z] Generating /site/a.html...' anywhere in the text.
const Regex& javadoc_generating_regex();
// 'Downloading from central: https://...' as the whole text, with the group url.
const Regex& download_url_regex();
// '[INFO] +- grp:art:jar:1.0:compile', with the groups tree, ga, ver and (optional) scope.
const Regex& dependency_tree_regex();
// '[WARNING] /src/A.java:[10,5] message', with the groups file, line, col and message.
const Regex& javac_warning_regex();
// '[ERROR] /src/A.java:[10,5] message', with the same groups.
const Regex& javac_error_regex();
// '[INFO] Tests run: 3, Failures: 0, Errors: 0, Skipped: 0', with the groups run, failures,
// errors and skipped.
const Regex& tests_run_regex();

}  // namespace brevora
