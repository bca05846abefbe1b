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

// Whether the bytes [from, to) between an "@" and the "/", "?" or "#" after it name a host rather
// than a piece of a password: a domain or an address holds a ".", a port or an IPv6 address a ":".
bool names_host(std::string_view text, std::size_t from, std::size_t to) noexcept {
    const std::string_view part = text.substr(from, to - from);
    return part.find_first_of(".:") != std::string_view::npos;
}

constexpr bool starts_path(char c) noexcept { return c == '/' || c == '?' || c == '#'; }

// Where the user parts of the URLs of a text end, found in one walk for all the "://" within
// one URL.
class UserPartEnd {
public:
    explicit UserPartEnd(std::string_view text) : text_(text) {}

    // The "@" that ends a user part whose password starts at `password`, or npos. The password
    // runs up to the last "@" before the host: an "@" right after a "/" stands in a path once an
    // "@" before it may have ended the user part, and so does every "@" after a host name that a
    // "/", "?" or "#" follows.
    std::size_t find(std::size_t password) {
        // A walk that found no "@" to end a user part finds none from any later byte of its URL.
        if (password < no_end_before_) return std::string_view::npos;
        std::size_t at_sign = std::string_view::npos;
        std::size_t at = password;
        for (; at < text_.size() && !ends_url(text_[at]); ++at) {
            if (text_[at] != '@') continue;
            if (at > password && text_[at - 1] == '/') {
                if (at_sign != std::string_view::npos) return at_sign;
                continue;
            }
            at_sign = at;
            std::size_t part_end = at + 1;
            while (part_end < text_.size() && !ends_url(text_[part_end]) && text_[part_end] != '@' &&
                   !starts_path(text_[part_end])) {
                ++part_end;
            }
            if (part_end < text_.size() && starts_path(text_[part_end]) && names_host(text_, at + 1, part_end)) {
                return at_sign;
            }
            at = part_end - 1;
        }
        if (at_sign == std::string_view::npos) no_end_before_ = at;
        return at_sign;
    }

private:
    std::string_view text_;
    std::size_t no_end_before_ = 0;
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
    UserPartEnd user_part_end(text);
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
        const std::size_t at_sign = user_part_end.find(password);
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
