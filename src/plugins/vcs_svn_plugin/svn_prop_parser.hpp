#pragma once
// The parser object of "svn propget", "svn proplist" and "svn propset": the properties of each
// path folded into one "PROPS:{path} | {name}={value}; …" line.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// Per trimmed line, the first rule that applies: an echoed "svn propget", "svn proplist" or
// "svn propset" is dropped. "Properties on '{path}':" writes the pending properties of the
// previous path and makes {path} the next one. "property '{name}' set on '{path}'" gives
// "[set {name}] {path}". An indented line: the first after "Properties on " sets the name level;
// a line at that level or less starts a property ("name: value" split at its first ": ",
// else all name), a deeper line is a value of the last one ("=" before the first value, a
// blank before later ones), so "  svn:ignore", "    *.o", "  owner: alice" give
// "svn:ignore=*.o; owner=alice". Any other line is Text. Properties seen before any path wait
// for the first one.
class SvnPropParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// Appends "PROPS:{target} | {pairs joined by "; "}" when a target is set and pairs are pending,
// then empties both; without a target the pairs stay pending.
void flush_svn_props(VcsLines& lines, std::optional<std::string>& target, std::vector<std::string>& pairs);

}  // namespace brevora
