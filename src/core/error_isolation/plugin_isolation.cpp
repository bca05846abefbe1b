/*
 * Wraps calls into a plugin so that exceptions come back as values. Both entry points pass their
 * call as a lambda to isolated, which returns a variant holding either the result or an
 * ExecutionError. The catch_failures flag decides whether exceptions of other types are logged and
 * replaced by the plugin panic error or left to unwind into the caller.
 */
#include "core/error_isolation/plugin_isolation.hpp"

#include <exception>
#include <string>
#include <string_view>

#include "core/utils/diagnostics.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::core::error_isolation::methods";

// The message goes to the log only. The returned error is built without it, so the log is the
// place to look for the cause.
ExecutionError plugin_panic(std::string_view message) {
    BV_ERROR(kTarget, "E_EXECUTION_PLUGIN_PANIC: {}", message);
    return ExecutionError::plugin_panic();
}

// Calls `call`; an ExecutionError it throws becomes the error result, and with
// `catch_failures` every other exception becomes PluginPanic, logged with its message.
template <class Result, class Call>
std::variant<Result, ExecutionError> isolated(bool catch_failures, Call&& call) {
    // A handler cannot be switched on at run time, hence two try blocks. In this one, exceptions
    // other than ExecutionError find no handler and pass through to the caller.
    if (!catch_failures) {
        try {
            return call();
        } catch (const ExecutionError& error) {
            return error;
        }
    }
    try {
        return call();
    } catch (const ExecutionError& error) {
        // Handlers are tried in order, so this one comes first: an ExecutionError must come back
        // as it was thrown and not be turned into a panic by the handlers below.
        return error;
    } catch (const std::exception& failure) {
        return plugin_panic(failure.what());
    } catch (const char* message) {
        return plugin_panic(message);
    } catch (const std::string& message) {
        return plugin_panic(message);
    } catch (...) {
        // A thrown value of another type, such as an int, offers no message to read, so a fixed
        // text is logged.
        return plugin_panic("<non-string panic payload>");
    }
}

}  // namespace

PluginRunResult run_plugin_isolated(bool catch_failures, const Plugin& plugin, const Slice& slice,
                                    PluginCallContext& ctx) {
    DiagSpan span{kTarget, "run_plugin_isolated", DiagLevel::Trace};
    // The lambda defers the call until isolated is inside its try block. Calling the plugin while
    // building the argument would let its exceptions escape.
    return isolated<PluginOutput>(catch_failures, [&] { return plugin.compress_in_arena(slice, ctx); });
}

PluginClaimResult can_handle_isolated(bool catch_failures, const Plugin& plugin, const Slice& slice,
                                      std::optional<bool> case_blind_found) {
    return isolated<std::pair<bool, float>>(catch_failures, [&] {
        // The condition tests whether a scan result was given, not what it says: an optional
        // holding false still asks can_handle_scanned, and only an empty one asks can_handle.
        return case_blind_found ? plugin.can_handle_scanned(slice, *case_blind_found) : plugin.can_handle(slice);
    });
}

}  // namespace brevora
