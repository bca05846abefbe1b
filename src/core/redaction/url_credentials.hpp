#pragma once
// The password in the user part of a URL of any scheme ("https://user:password@host",
// "rediss://:password@host"), which the connection-URI rule redacts like a database credential.

#include <string_view>

#include "core/redaction/redaction_edits.hpp"
#include "core/utils/cow_text.hpp"

namespace brevora {

// `text` with the user part of every URL whose user part holds a password replaced by
// "[DBCRED]": the bytes after "://" up to the last "@" before the host (a URL ends before white
// space, a quote, "<", ">" or "`"), so that a password may hold "@" and "/". An "@" right after a
// "/" stands in a path ("host/@scope/pkg") when an "@" before it may end the user part, and so
// does every "@" after a host name (a word with a "." or ":") that a "/", "?" or "#" follows. The user name holds no ":", "@", "/", "?" or "#";
// the password is not empty, and is not a port that a path follows ("host:8080/x@y"). Of several
// "://" in one URL, the first with a password counts. `trail`, when given, is told what was
// replaced. Linear in the text's length.
CowText redact_url_credentials(std::string_view text, EditTrail* trail = nullptr);

// Whether the "://" at `scheme_end` of `text` ends a scheme and a user name and ":" follow it, as
// in a URL with a password; without one (and an "@"), redact_url_credentials changes nothing.
bool starts_url_credential(std::string_view text, std::size_t scheme_end) noexcept;
// Whether some "://" in `text` starts a URL credential so.
bool holds_url_credential_start(std::string_view text) noexcept;

}  // namespace brevora
