/*
 * Reads a JUnit report as a stream of XML events and renders the totals it gathers as records.
 * JunitParser holds at most one open test case: a start tag opens it, an outcome element sets its
 * status and message, following text extends the message, and the end tag stores it unless it
 * passed. Text is buffered between events and must be flushed before an event changes the open
 * case. Depth tracking tells the report from output around it, which makes the whole parse give
 * up. render_junit_summary then works on the finished summary alone.
 */
#include "plugins/artifact_summary_plugin/junit_summary.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"
#include "core/utils/xml/xml_escape.hpp"
#include "core/utils/xml/xml_reader.hpp"
#include "plugins/artifact_summary_plugin/artifact_fields.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::artifact_summary_plugin::methods";
constexpr std::string_view kUnknownName = "unknown";
constexpr std::size_t kMaxFailureRecords = 10;
constexpr std::size_t kMaxSkipSamples = 4;
constexpr std::size_t kMessageLimit = 260;
constexpr std::size_t kSkipReasonLimit = 120;
// Other property names are dropped. A testsuite's hostname attribute also lands among the
// properties, without passing through this list.
constexpr std::array<std::string_view, 5> kCapturedProperties{"commit", "python", "pytest", "workflow", "hostname"};

bool has_property(const JunitSummary& summary, std::string_view name) {
    return std::any_of(summary.properties.begin(), summary.properties.end(),
                       [&](const auto& property) { return property.first == name; });
}

// Called for "testsuite" only. A "testsuites" root is passed over, so totals written there are not
// added on top of those of its suites.
void add_suite_counts(const XmlTag& suite, JunitSummary& summary) {
    ++summary.suites;
    summary.tests += attr_usize(suite, "tests");
    summary.failures += attr_usize(suite, "failures");
    summary.errors += attr_usize(suite, "errors");
    summary.skipped += attr_usize(suite, "skipped");
    summary.time += attr_f64(suite);
}

std::optional<JunitCaseStatus> outcome_status(std::string_view element) {
    if (element == "failure") return JunitCaseStatus::Failure;
    if (element == "error") return JunitCaseStatus::Error;
    if (element == "skipped") return JunitCaseStatus::Skipped;
    return std::nullopt;
}

// The first line of a text that holds more than white space; empty when there is none.
std::string_view first_non_blank_line(std::string_view text) {
    // The line is returned as a view into `text`, not as a copy, since beyond_report tests the
    // content of events against it.
    for (const std::string_view line : lines(text)) {
        if (!trim(line).empty()) return line;
    }
    return {};
}

// The reading of one report.
class JunitParser {
public:
    // Good for one call: the fields are not reset, and the summary is moved out at the end.
    // parse_junit makes a fresh parser for each text.
    std::optional<JunitSummary> parse(std::string_view text);

private:
    // Whether an event lies outside the report: markup after its root element has closed, or
    // text around it other than on the text's first line (which the summary keeps).
    bool beyond_report(const XmlEvent& event, std::string_view first_line) const;
    void on_start(const XmlTag& tag);
    void on_empty(const XmlTag& tag);
    void on_outcome(const XmlTag& tag, JunitCaseStatus status);
    void on_end(std::string_view name);
    // A run of text and references belongs to the failure text of a case that did not pass.
    bool takes_text() const { return open_ && open_->status != JunitCaseStatus::Passed; }
    void add_reference(std::string_view name);
    // Appends the pending run, trimmed, to the open case's message.
    void flush_text();

    JunitSummary summary_;
    // Set by a testsuite's start tag and not restored at its end tag, so it names the latest suite
    // begun.
    std::string suite_name_;
    // Holds a value only between a testcase's start and end tags; outcome elements and text
    // outside a case are ignored.
    std::optional<JunitCase> open_;
    // Counts testcase elements of both forms, passed ones included; used when the suites add up to
    // no tests.
    std::uint64_t testcase_count_ = 0;
    // Collects adjacent text and references until another event arrives, so "x&lt;y", read as
    // three events, joins to "x<y" with no blanks put between.
    std::string pending_text_;
    // The number of elements open at the moment; zero means outside the root element.
    std::size_t depth_ = 0;
    bool root_closed_ = false;
};

bool JunitParser::beyond_report(const XmlEvent& event, std::string_view first_line) const {
    // This runs before the event changes depth_, so the root's own start tag is seen at depth zero
    // and passes because root_closed_ is still false.
    if (depth_ > 0) return false;
    switch (event.kind) {
        case XmlEventKind::Start:
        case XmlEventKind::Empty:
            return root_closed_;
        case XmlEventKind::Text:
        case XmlEventKind::Reference:
        case XmlEventKind::CData:
            return !lies_within(event.content, first_line);
        default:
            return false;
    }
}

std::optional<JunitSummary> JunitParser::parse(std::string_view text) {
    XmlReader reader(text, XmlReaderOptions{.trim_text = true, .drop_blank_text = true, .check_end_names = true});
    const std::string_view first_line = first_non_blank_line(text);
    for (;;) {
        const XmlEvent event = reader.next();
        // A second report, or lines of other output around this one, are no part of it: the
        // summary could not stand for them.
        if (beyond_report(event, first_line)) return std::nullopt;
        if (event.kind == XmlEventKind::Text) {
            if (takes_text()) pending_text_.append(event.content);
            continue;
        }
        if (event.kind == XmlEventKind::Reference) {
            if (takes_text()) add_reference(event.content);
            continue;
        }
        // Any event other than text or a reference ends the run. The flush has to come before the
        // switch: on_outcome overwrites the message and on_end closes the case, so text read
        // earlier would be lost or end up with the wrong outcome.
        flush_text();
        switch (event.kind) {
            case XmlEventKind::Start:
                ++depth_;
                on_start(event.tag());
                break;
            case XmlEventKind::Empty:
                // An empty element at depth zero is a whole report in itself, such as a lone
                // testsuite with its counts, so the root is closed at once.
                root_closed_ = root_closed_ || depth_ == 0;
                on_empty(event.tag());
                break;
            case XmlEventKind::End:
                // The first test keeps the unsigned depth from wrapping below zero on a stray end
                // tag. Only the step from one to zero closes the root.
                if (depth_ > 0 && --depth_ == 0) root_closed_ = true;
                on_end(event.content);
                break;
            case XmlEventKind::Error:
                // Counts and cases read up to here are discarded with the parser; no partial
                // summary comes from a malformed report.
                return std::nullopt;
            case XmlEventKind::Eof:
                // A report cut off inside a test case (a slice of a longer one) still names the
                // failure read so far.
                on_end("testcase");
                // The order of these three lines matters, as each relies on `tests` being settled.
                // Two testcase elements without any testsuite give tests=2, then suites=1; with
                // neither counts nor cases, `tests` stays 0 and the result is nothing.
                if (summary_.tests == 0) summary_.tests = testcase_count_;
                if (summary_.suites == 0 && summary_.tests > 0) summary_.suites = 1;
                if (summary_.tests == 0) return std::nullopt;
                return std::move(summary_);
            default:
                break;
        }
    }
}

void JunitParser::on_start(const XmlTag& tag) {
    const std::string_view name = tag.name();
    if (name == "testsuite") {
        suite_name_ = xml_attr(tag, "name").value_or(std::string());
        add_suite_counts(tag, summary_);
        if (std::optional<std::string> host = xml_attr(tag, "hostname")) {
            summary_.properties.emplace_back("hostname", std::move(*host));
        }
    } else if (name == "testcase") {
        ++testcase_count_;
        // The values follow the field order of JunitCase. The status starts as Passed, and a case
        // that meets no outcome element before its end tag is dropped by on_end.
        open_ = JunitCase{suite_name_, xml_attr(tag, "name").value_or(std::string(kUnknownName)),
                          xml_attr(tag, "classname").value_or(std::string()), std::string(), attr_f64(tag),
                          JunitCaseStatus::Passed};
    } else if (const std::optional<JunitCaseStatus> status = outcome_status(name)) {
        on_outcome(tag, *status);
    } else if (name == "property") {
        capture_junit_property(tag, summary_);
    }
}

void JunitParser::on_empty(const XmlTag& tag) {
    const std::string_view name = tag.name();
    if (name == "testsuite") {
        // suite_name_ is left alone, since an empty suite cannot contain a case that would use it.
        add_suite_counts(tag, summary_);
    } else if (name == "testcase") {
        // An empty testcase has no outcome element inside, so it passed: it is counted but never
        // opened or stored.
        ++testcase_count_;
    } else if (const std::optional<JunitCaseStatus> status = outcome_status(name)) {
        on_outcome(tag, *status);
    } else if (name == "property") {
        capture_junit_property(tag, summary_);
    }
}

void JunitParser::on_outcome(const XmlTag& tag, JunitCaseStatus status) {
    if (!open_) return;
    open_->status = status;
    std::optional<std::string> message = xml_attr(tag, "message");
    // The type stands in only when the message attribute is missing; an empty message attribute
    // stays empty. A failure with just type="AssertionError" starts its message with
    // "AssertionError".
    if (!message) message = xml_attr(tag, "type");
    open_->message = message.value_or(std::string());
}

void JunitParser::on_end(std::string_view name) {
    if (name != "testcase" || !open_) return;
    if (open_->status != JunitCaseStatus::Passed) summary_.cases.push_back(std::move(*open_));
    // The reset is needed even after the move, because a moved-from optional still holds a value
    // and would go on taking outcomes.
    open_.reset();
}

// The character a reference stands for; an unknown entity stays as it was written.
void JunitParser::add_reference(std::string_view name) {
    if (const std::optional<char32_t> c = xml_reference_char(name)) {
        push_utf8(pending_text_, *c);
    } else {
        // The event carries the bare name, so the "&" and ";" are put back around it.
        pending_text_ += '&';
        pending_text_.append(name);
        pending_text_ += ';';
    }
}

void JunitParser::flush_text() {
    if (pending_text_.empty()) return;
    const std::string_view piece = trim(pending_text_);
    if (!piece.empty() && open_) {
        // A message attribute "boom" followed by the text "at x:3" becomes "boom at x:3"; without
        // an earlier message the piece starts the text with no leading blank.
        if (!open_->message.empty()) open_->message += ' ';
        open_->message.append(piece);
    }
    // `piece` is a view into this buffer, so clearing has to wait until it has been appended.
    pending_text_.clear();
}

// Three decimals are written throughout: 1.5 becomes "1.500s".
std::string format_seconds(double seconds) { return format_fixed(seconds, 3) + "s"; }

std::string skip_sample(const JunitCase& test_case) {
    std::string sample = compact_test_name(test_case);
    // Flattening comes before the cap, so the limit counts the bytes left after blanks are
    // collapsed.
    if (!test_case.message.empty()) sample += " reason=" + truncate(one_line(test_case.message), kSkipReasonLimit);
    return sample;
}

}  // namespace

std::optional<JunitSummary> parse_junit(std::string_view text) {
    const DiagSpan span{kTarget, "parse_junit"};
    return JunitParser().parse(text);
}

void capture_junit_property(const XmlTag& element, JunitSummary& summary) {
    const DiagSpan span{kTarget, "capture_junit_property", DiagLevel::Trace};
    std::optional<std::string> name = xml_attr(element, "name");
    if (!name) return;
    std::optional<std::string> value = xml_attr(element, "value");
    // A property without a value leaves its name free, so a later element of that name can still
    // fill it.
    if (!value) return;
    if (std::find(kCapturedProperties.begin(), kCapturedProperties.end(), *name) == kCapturedProperties.end()) return;
    // The first value wins, including a hostname already taken from a testsuite's attribute.
    if (has_property(summary, *name)) return;
    summary.properties.emplace_back(std::move(*name), std::move(*value));
}

void render_junit_summary(const JunitSummary& summary, std::vector<std::string>& lines) {
    const DiagSpan span{kTarget, "render_junit_summary"};
    lines.push_back(fmt::format("JUNIT|SUMMARY|suites={} tests={} failures={} errors={} skipped={} time={}",
                                summary.suites, summary.tests, summary.failures, summary.errors, summary.skipped,
                                format_seconds(summary.time)));
    if (!summary.properties.empty()) {
        std::string props = "JUNIT|PROPS|";
        for (std::size_t i = 0; i < summary.properties.size(); ++i) {
            if (i > 0) props += ' ';
            props += summary.properties[i].first + "=" + summary.properties[i].second;
        }
        lines.push_back(std::move(props));
    }
    std::size_t failures = 0;
    for (const JunitCase& test_case : summary.cases) {
        // Failures and errors share this one limit, taken in document order. The counts in the
        // summary record come from the suites and are not affected by it.
        if (failures == kMaxFailureRecords) break;
        if (test_case.status != JunitCaseStatus::Failure && test_case.status != JunitCaseStatus::Error) continue;
        ++failures;
        lines.push_back(fmt::format("!JUNIT|{}|suite={} test={} time={} msg={}",
                                    test_case.status == JunitCaseStatus::Failure ? "FAIL" : "ERROR",
                                    compact_junit_name(test_case.suite), compact_test_name(test_case),
                                    format_seconds(test_case.time),
                                    truncate(one_line(test_case.message), kMessageLimit)));
    }
    std::string skips;
    std::size_t samples = 0;
    for (const JunitCase& test_case : summary.cases) {
        if (test_case.status != JunitCaseStatus::Skipped || samples == kMaxSkipSamples) continue;
        // The increment happens after the comparison, so the first sample gets no comma before it.
        if (samples++ > 0) skips += ',';
        skips += skip_sample(test_case);
    }
    if (samples > 0) lines.push_back("JUNIT|SKIP|sample=" + skips);
    const JunitCase* slowest = nullptr;
    for (const JunitCase& test_case : summary.cases) {
        // Of the stored cases, the first with the greatest time wins, as equal times do not
        // replace it. Zero and "nan" fail the first test, so a report without usable times gets no
        // such record.
        if (test_case.time > 0.0 && (slowest == nullptr || test_case.time > slowest->time)) slowest = &test_case;
    }
    if (slowest != nullptr) {
        lines.push_back(fmt::format("JUNIT|SLOW|test={} time={}", compact_test_name(*slowest), format_seconds(slowest->time)));
    }
}

}  // namespace brevora
