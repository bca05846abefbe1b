#pragma once
// The one-line HTTP access entry written for a JSON log entry that describes a request only in
// fields: `INFO: {address}:0 - "{METHOD} {path} HTTP/1.1" {status} {OK|ERR}`, the level-prefixed
// access form that the cloud and web access readers read back.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brevora {

class JsonValue;

// Object keys, tried in order.
using JsonKeys = std::span<const std::string_view>;

// The first of the object's members named by `keys` (in key order) that is a string not blank
// once trimmed (given trimmed), a number or a boolean (given as its JSON text); none for a value
// that is not an object or when no key gives one.
std::optional<std::string> first_object_string(const JsonValue& value, JsonKeys keys);

// The path of a request URL: the text from the first "/" after "http://" or "https://" (lower
// case) on, query included; any other URL, and one without "/" after the host, trimmed whole.
std::string_view normalize_access_path(std::string_view url);

// The access line of the request object at `path` (a JSON pointer, "" for the top) of `value`:
// method (upper-cased), URL, status and, optionally, the client address ("-" without one), each
// the first of its keys that gives a value. The reason is "OK" for the status text "200" and
// "ERR" for any other. None when the path leads nowhere or the method, URL or status is missing.
std::optional<std::string> synthesize_http_access_from_path(const JsonValue& value, std::string_view path,
                                                            JsonKeys address_keys, JsonKeys method_keys,
                                                            JsonKeys url_keys, JsonKeys status_keys);

}  // namespace brevora
