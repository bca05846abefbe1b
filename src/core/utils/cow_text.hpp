// A text result that either borrows its input unchanged or owns a rewritten copy.
// Lets per-line rewrites (replacements, escape stripping) skip allocating when nothing changes.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace brevora {

class CowText {
 public:
  // The input, unchanged; the caller keeps the borrowed bytes alive.
  static CowText borrowed(std::string_view text) { return CowText(text); }
  // A rewritten text owned by the result.
  static CowText owned(std::string text) { return CowText(std::move(text)); }

  // True when the result is a rewritten copy, i.e. something changed.
  bool is_owned() const { return is_owned_; }
  std::string_view view() const { return is_owned_ ? std::string_view(owned_) : borrowed_; }
  operator std::string_view() const { return view(); }

  // The text as an owned string: moves a rewritten copy out, copies a borrowed input.
  std::string into_string() && { return is_owned_ ? std::move(owned_) : std::string(borrowed_); }

 private:
  explicit CowText(std::string_view text) : borrowed_(text) {}
  explicit CowText(std::string text) : owned_(std::move(text)), is_owned_(true) {}

  std::string_view borrowed_;
  std::string owned_;
  bool is_owned_ = false;
};

}  // namespace brevora
