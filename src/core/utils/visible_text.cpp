/*
 * Strips escape sequences first and then resolves carriage returns, so the second step sees text
 * without escapes; it is skipped when no carriage return is left, and visible_if_escaped can
 * bypass both steps.
 */
#include "core/utils/visible_text.hpp"

#include <utility>

#include "core/utils/carriage_returns.hpp"
#include "core/utils/text_utils.hpp"

namespace brevora {

bool holds_escape_or_carriage_return(std::string_view text) noexcept {
    return contains(text, '\x1b') || contains(text, '\r');
}

CowText visible_text(std::string_view text) {
    CowText stripped = strip_ansi_cow(text);
    if (!contains(stripped.view(), '\r')) return stripped;
    return with_overwrites_resolved(stripped.view());
}

CowText visible_if_escaped(std::string_view text) {
    if (!holds_escape_or_carriage_return(text)) return CowText::borrowed(text);
    return visible_text(text);
}

}  // namespace brevora
