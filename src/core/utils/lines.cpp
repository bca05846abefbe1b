#include "core/utils/lines.hpp"

#include <algorithm>

namespace brevora {
namespace {

constexpr std::size_t kNoNext = std::string_view::npos;

std::vector<std::string_view> collect(LineRange range) {
    std::vector<std::string_view> out;
    for (std::string_view line : range) out.push_back(line);
    return out;
}

}  // namespace

LineRange::Cursor::Cursor(std::string_view text, LineModel model) noexcept
    : text_(text), model_(model), at_end_(false) {
    load();
}

LineRange::Cursor::Cursor(std::string_view text, LineModel model, std::nullptr_t) noexcept
    : text_(text), model_(model), start_(text.size()), next_(kNoNext), at_end_(true) {}

void LineRange::Cursor::advance() noexcept {
    if (next_ == kNoNext) {
        at_end_ = true;
        start_ = text_.size();
        line_ = {};
        return;
    }
    start_ = next_;
    load();
}

void LineRange::Cursor::load() noexcept {
    if (model_ != LineModel::SplitLf && start_ >= text_.size()) {
        at_end_ = true;
        start_ = text_.size();
        next_ = kNoNext;
        line_ = {};
        return;
    }
    const std::size_t lf = text_.find('\n', start_);
    std::size_t end = lf;
    if (lf == std::string_view::npos) {
        end = text_.size();
        next_ = kNoNext;
        if (model_ == LineModel::LinesDropOneCr && end > start_ && text_[end - 1] == '\r') --end;
    } else {
        next_ = lf + 1;
        if (model_ == LineModel::Inclusive) {
            end = lf + 1;
        } else if (model_ != LineModel::SplitLf && lf > start_ && text_[lf - 1] == '\r') {
            end = lf - 1;
        }
    }
    if (model_ == LineModel::LinesTrimCr) {
        while (end > start_ && text_[end - 1] == '\r') --end;
    }
    line_ = text_.substr(start_, end - start_);
}

std::vector<std::string_view> split_lines(std::string_view text) {
    return collect(lines(text));
}

std::vector<std::string_view> split_lines_trim_cr(std::string_view text) {
    return collect(lines_trim_cr(text));
}

std::vector<std::string_view> split_lines_drop_one_cr(std::string_view text) {
    return collect(lines_drop_one_cr(text));
}

std::vector<std::string_view> split_lf(std::string_view text) {
    return collect(lf_pieces(text));
}

std::vector<std::string_view> split_lines_inclusive(std::string_view text) {
    return collect(lines_inclusive(text));
}

std::size_t line_count(std::string_view text) noexcept {
    const auto feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    return feeds + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

}  // namespace brevora
