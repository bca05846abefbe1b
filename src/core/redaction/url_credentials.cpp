#include "core/redaction/url_credentials.hpp"

#include <array>
#include <cstddef>

#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr std::string_view kSchemeEnd = "://";
constexpr std::string_view kMarker = "[DBCRED]";

// The bytes that end a URL, and those that end the user name in it, by byte value: the walks
// over URLs look up every byte.
constexpr auto kEndsUrl = [] {
    std::array<bool, 256> ends{};
    for (const char c : std::string_view(" \t\n\v\f\r\"'<>`")) ends[static_cast<unsigned char>(c)] = true;
    return ends;
}();
constexpr auto kEndsUser = [] {
    std::array<bool, 256> ends = kEndsUrl;
    for (const char c : std::string_view(":@/?#")) ends[static_cast<unsigned char>(c)] = true;
    return ends;
}();
constexpr bool ends_url(char c) noexcept { return kEndsUrl[static_cast<unsigned char>(c)]; }
constexpr bool ends_user(char c) noexcept { return kEndsUser[static_cast<unsigned char>(c)]; }
constexpr bool is_scheme_byte(char c) noexcept { return is_ascii_alphanumeric(c) || c == '+' || c == '.' || c == '-'; }

// The "://" at or after `from`, or npos. It is found through its "/", which texts hold fewer of
// than ":".
std::size_t find_scheme_end(std::string_view text, std::size_t from) noexcept {
    for (std::size_t at = text.find('/', from + 1); at != std::string_view::npos && at + 1 < text.size();
         at = text.find('/', at + 1)) {
        if (text[at + 1] == '/' && text[at - 1] == ':') return at - 1;
    }
    return std::string_view::npos;
}

// Whether a scheme (scheme bytes, one of them a letter) ends at `end`. The walk back stops at
// the ":" of any "://" before, so the walks of all "://" of a text cover each byte once.
bool scheme_ends_at(std::string_view text, std::size_t end) noexcept {
    bool letter = false;
    for (std::size_t at = end; at > 0 && is_scheme_byte(text[at - 1]); --at) letter |= is_ascii_alpha(text[at - 1]);
    return letter;
}

// Where the user name after the "://" at `scheme_end` ends: at the ":" before a password, at
// another byte that ends it, or at the text's end.
std::size_t user_end(std::string_view text, std::size_t scheme_end) noexcept {
    std::size_t at = scheme_end + kSchemeEnd.size();
    while (at < text.size() && !ends_user(text[at])) ++at;
    return at;
}

// The URL that the text holds from some byte on: where it ends and its last "@", found once for
// all the "://" within it.
class UrlEnd {
public:
    explicit UrlEnd(std::string_view text) : text_(text) {}

    // The last "@" at or after `from` of the URL that holds the byte `from`, or npos.
    std::size_t last_at_sign(std::size_t from) {
        if (from >= end_) {
            end_ = from;
            last_at_ = std::string_view::npos;
            while (end_ < text_.size() && !ends_url(text_[end_])) {
                if (text_[end_] == '@') last_at_ = end_;
                ++end_;
            }
        }
        return last_at_ != std::string_view::npos && last_at_ >= from ? last_at_ : std::string_view::npos;
    }

private:
    std::string_view text_;
    std::size_t end_ = 0;
    std::size_t last_at_ = std::string_view::npos;
};

// Whether the password [from, at_sign) is a port that a path follows: digits, then "/".
bool is_port_before_path(std::string_view text, std::size_t from, std::size_t at_sign) noexcept {
    std::size_t at = from;
    while (at < at_sign && is_ascii_digit(text[at])) ++at;
    return at > from && at < at_sign && text[at] == '/';
}

}  // namespace

CowText redact_url_credentials(std::string_view text, EditTrail* trail) {
    TextRewriter out(text, trail);
    UrlEnd url(text);
    std::size_t next = 0;
    for (std::size_t scheme_end = find_scheme_end(text, 0); scheme_end != std::string_view::npos;
         scheme_end = find_scheme_end(text, next)) {
        next = scheme_end + 1;
        if (!scheme_ends_at(text, scheme_end)) continue;
        const std::size_t colon = user_end(text, scheme_end);
        // No "://" starts within the user name, which holds no ":".
        next = colon;
        if (colon == text.size() || text[colon] != ':') continue;
        const std::size_t password = colon + 1;
        const std::size_t at_sign = url.last_at_sign(password);
        if (at_sign == std::string_view::npos || at_sign == password ||
            is_port_before_path(text, password, at_sign)) {
            continue;
        }
        out.replace(scheme_end + kSchemeEnd.size(), at_sign, kMarker);
        next = at_sign + 1;
    }
    return std::move(out).finish();
}

bool starts_url_credential(std::string_view text, std::size_t scheme_end) noexcept {
    const std::size_t colon = user_end(text, scheme_end);
    return colon < text.size() && text[colon] == ':' && scheme_ends_at(text, scheme_end);
}

bool holds_url_credential_start(std::string_view text) noexcept {
    for (std::size_t scheme_end = find_scheme_end(text, 0); scheme_end != std::string_view::npos;
         scheme_end = find_scheme_end(text, scheme_end + 1)) {
        if (starts_url_credential(text, scheme_end)) return true;
    }
    return false;
}

}  // namespace brevora
