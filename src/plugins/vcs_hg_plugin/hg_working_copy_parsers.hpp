#pragma once
// The parser objects of fifteen hg commands with short line-oriented output: push, rollback,
// shelve, tag, update, copy, move, purge, archive, verify, identify, paths, config, summarize
// and transplant. Each reads the trimmed non-blank lines, skips the bare echoed command
// ("hg push", any case), applies its rules (the first that matches decides) and keeps any other
// line as Other; none when no line is kept.

#include <optional>
#include <string_view>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// "pushing to {x}" lines and an echoed push with arguments give nothing; the first non-empty
// destination comes first as "push: {x}".
class HgPushParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "rolling back to {x}." as "rollback {x}"; "rollback completed" (any case) as "rollback",
// or nothing once a target was read.
class HgRollbackParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "shelved as {x}" as "shelved: {x}"; a path as a Change.
class HgShelveParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "tag 'stable' added" as "tag: stable added", "tag 'stable'" as "tag: stable".
class HgTagParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "updating to changeset 5:abc." as "update 5:abc"; the update summary shortened; "working
// directory now at 6:def" as "wd 6:def".
class HgUpdateParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "copying a to b" as "copy a -> b".
class HgCopyParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "moving a to b" as "move a -> b".
class HgMoveParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "removed: {path}" as "D {path}".
class HgPurgeParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "archive created: {x}" as "archive:{x}", "files: {x}" as "files:{x}", "size: {x}" as
// "size:{x}" with its white space collapsed.
class HgArchiveParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// With a "verified {x}" line: "verified {x}" of the last one, then every failure line of the
// text (is_hg_failure_line), so that a verify that found damage does not read as clean. Without
// one: every line.
class HgVerifyParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// Every line kept.
class HgIdentifyParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "default = ../upstream" as "default=../upstream"; other lines collapsed.
class HgPathsParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "[ui]" kept; "ui.username = x" as "ui.username=x"; other lines collapsed.
class HgConfigParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "Branch: x" as "BR:x", "Parent: 3:abc tip" as "parent:3:abc tip", "{key}: {value}" as
// "{key}={value}" (values collapsed); other lines collapsed.
class HgSummarizeParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "transplanting abc123: fix" as "transplant abc123"; "transplanted …" collapsed.
class HgTransplantParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

}  // namespace brevora
