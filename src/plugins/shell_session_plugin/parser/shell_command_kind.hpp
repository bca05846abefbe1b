#pragma once
// The kind of a command typed at a prompt, which decides how the transcript parser trims the
// command's output: listings and tables squeezed, progress and extraction lines counted,
// environment values masked.

#include <cstdint>
#include <string_view>

namespace brevora {

enum class ShellCommandKind : std::uint8_t {
    Other,        // lines kept
    Env,          // env, set, export: assignments checked for secrets
    Listing,      // ls, ll, la, dir: runs of spaces collapsed
    Robocopy,     // robocopy: per-file progress lines counted
    Download,     // curl, wget: progress-meter lines counted
    ProcessList,  // ps, get-process: runs of spaces collapsed
    Archive,      // tar, zip, unzip: extraction lines counted
    DiskUsage,    // df, du: runs of spaces collapsed
};

// The kind of a command (the prompt already removed): leading "NAME=value" words are skipped,
// then the first word, ASCII-lowercased, is looked up as a whole ("lsof" and "/bin/ls" are
// Other). 'FOO=1 ls -l' is a Listing; '--opt=x ls' and a lone 'FOO=1' are Other.
ShellCommandKind classify_shell_command(std::string_view command);

}  // namespace brevora
