/*
 * Keeps each pattern as a constant-initialised lazy object private to this unit and hands it out
 * by reference through an accessor, so no regex is built during static initialisation.
 */
#include "plugins/maven_plugin/maven_patterns.hpp"

namespace brevora {

namespace {

constinit const LazyRegex kSeparator{R"(^\[INFO\]\s*-{5,}\s*$)"};
constinit const LazyRegex kJavadocGenerating{R"(\[\d+-\d+-\d+T[\d:\.]+Z\]\s+Generating\s+.*\.html\.\.\.)"};
constinit const LazyRegex kDownloadUrl{R"(^(?:Download(?:ing|ed)\s+from\s+[\w\-]+:\s+)(?P<url>https?://.*)$)"};
// The packaging type is matched but not captured: "+- a.b:c:jar:1.0:test" gives tree "+- ", ga
// "a.b:c", ver "1.0" and scope "test".
constinit const LazyRegex kDependencyTree{
    R"(^\[INFO\]\s+(?P<tree>[\s|+\-\\]+?)(?P<ga>[\w.\-]+:[\w.\-]+):(?:jar|war|pom|zip|test-jar):(?P<ver>[\w.\-]+)(?::(?P<scope>[a-z]+))?$)"};
// The optional drive prefix lets "C:\src\A.java" match as one file, since the rest of the group
// stops at the first colon.
constinit const LazyRegex kJavacWarning{
    R"(^\[WARNING\]\s+(?P<file>(?:[A-Za-z]:\\?)?[^:]+):\[(?P<line>\d+),(?P<col>\d+)\]\s+(?P<message>.+)$)"};
constinit const LazyRegex kJavacError{
    R"(^\[ERROR\]\s+(?P<file>(?:[A-Za-z]:\\?)?[^:]+):\[(?P<line>\d+),(?P<col>\d+)\]\s+(?P<message>.+)$)"};
constinit const LazyRegex kTestsRun{
    R"(^\[INFO\]\s+Tests run:\s+(?P<run>\d+),\s+Failures:\s+(?P<failures>\d+),\s+Errors:\s+(?P<errors>\d+),\s+Skipped:\s+(?P<skipped>\d+))"};

}  // namespace

const Regex& maven_separator_regex() { return *kSeparator; }
const Regex& javadoc_generating_regex() { return *kJavadocGenerating; }
const Regex& download_url_regex() { return *kDownloadUrl; }
const Regex& dependency_tree_regex() { return *kDependencyTree; }
const Regex& javac_warning_regex() { return *kJavacWarning; }
const Regex& javac_error_regex() { return *kJavacError; }
const Regex& tests_run_regex() { return *kTestsRun; }

}  // namespace brevora
