#pragma once
// Short tags for the web addresses of hosting services: "https://github.com/o/r" is written
// "gh:o/r". Each module applies its own ordered table of prefixes; every table is applied the
// same way, pair by pair, each pair one left-to-right pass over the result of the one before.

#include <span>
#include <string>
#include <string_view>

namespace brevora {

// A scheme-and-host prefix and the tag that replaces it.
struct UrlPrefixTag {
    std::string_view prefix;
    std::string_view tag;
};

// The text with, for each pair in order, every non-overlapping occurrence of its prefix
// (anywhere, byte for byte and case-sensitive) replaced by its tag; the path behind stays.
std::string abbreviate_url_prefixes(std::string_view text, std::span<const UrlPrefixTag> table);

// gh's table: GitHub "gh:", GitLab "gl:", Azure DevOps "az:", Bitbucket "bb:", gists "gist:",
// the GitHub API's repositories "api:".
std::string abbreviate_gh_url(std::string_view text);

// az's table: Azure DevOps "az:", GitHub "gh:", GitLab "gl:", Bitbucket "bb:".
std::string abbreviate_az_url(std::string_view text);

// glab's table: GitLab "gl:", GitHub "gh:", Azure DevOps "az:", Bitbucket "bb:".
std::string abbreviate_glab_url(std::string_view text);

// Gerrit's table: the site's Gerrit web server "gr:", GitHub "gh:", GitLab "gl:", Azure DevOps
// "az:", Bitbucket "bb:", the Gerrit server's SSH address (port 29418) "ssh:gr:".
std::string abbreviate_gerrit_url(std::string_view text);

}  // namespace brevora
