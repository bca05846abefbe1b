/*
 * Rewrites hosting addresses to short tags: each module's wrapper passes its own constant table to
 * one shared replacement loop. Nothing is kept between calls, and a text without a listed prefix
 * comes back equal to the input.
 */
#include "plugins/vcs_hosting_plugin/hosting_urls.hpp"

#include <array>

#include "plugins/vcs_hosting_plugin/hosting_lines.hpp"

namespace brevora {

namespace {

constexpr std::string_view kGitHub = "https://github.com/";
constexpr std::string_view kGitLab = "https://gitlab.com/";
constexpr std::string_view kAzureDevOps = "https://dev.azure.com/";
constexpr std::string_view kBitbucket = "https://bitbucket.org/";
constexpr std::string_view kGist = "https://gist.github.com/";
// Unlike the web prefixes, this one goes past the host, so an API address whose path does not
// begin with repos stays whole.
constexpr std::string_view kGitHubApiRepos = "https://api.github.com/repos/";
constexpr std::string_view kGerritWeb = "https://gerrit.example.com/";
constexpr std::string_view kGerritSsh = "ssh://review.example.com:29418/";

// In these tables no prefix contains another and no tag completes one, so the row order does not
// change the result. A longer prefix added below one that it begins with would never match, as its
// start would already be replaced.
constexpr std::array<UrlPrefixTag, 6> kGhTable = {{
    {kGitHub, "gh:"},
    {kGitLab, "gl:"},
    {kAzureDevOps, "az:"},
    {kBitbucket, "bb:"},
    {kGist, "gist:"},
    {kGitHubApiRepos, "api:"},
}};

constexpr std::array<UrlPrefixTag, 4> kAzTable = {{
    {kAzureDevOps, "az:"},
    {kGitHub, "gh:"},
    {kGitLab, "gl:"},
    {kBitbucket, "bb:"},
}};

constexpr std::array<UrlPrefixTag, 4> kGlabTable = {{
    {kGitLab, "gl:"},
    {kGitHub, "gh:"},
    {kAzureDevOps, "az:"},
    {kBitbucket, "bb:"},
}};

constexpr std::array<UrlPrefixTag, 6> kGerritTable = {{
    {kGerritWeb, "gr:"},
    {kGitHub, "gh:"},
    {kGitLab, "gl:"},
    {kAzureDevOps, "az:"},
    {kBitbucket, "bb:"},
    {kGerritSsh, "ssh:gr:"},
}};

}  // namespace

std::string abbreviate_url_prefixes(std::string_view text, std::span<const UrlPrefixTag> table) {
    std::string current(text);
    for (const UrlPrefixTag& pair : table) {
        // Saves building a new string for a prefix that does not occur; the result is the same
        // without it.
        if (current.find(pair.prefix) == std::string::npos) continue;
        current = replace_every(current, pair.prefix, pair.tag);
    }
    return current;
}

std::string abbreviate_gh_url(std::string_view text) { return abbreviate_url_prefixes(text, kGhTable); }

std::string abbreviate_az_url(std::string_view text) { return abbreviate_url_prefixes(text, kAzTable); }

std::string abbreviate_glab_url(std::string_view text) { return abbreviate_url_prefixes(text, kGlabTable); }

std::string abbreviate_gerrit_url(std::string_view text) { return abbreviate_url_prefixes(text, kGerritTable); }

}  // namespace brevora
