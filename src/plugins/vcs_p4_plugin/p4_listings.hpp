#pragma once
// The listings of p4 users, workspaces and "p4 depot": every listed line with single blanks
// between its words, the echoed command lines dropped and the first put back in front. A text
// with nothing else comes back unchanged.

#include <string>
#include <string_view>

namespace brevora {

// The words of each line joined by single blanks.
std::string compact_p4_workspaces(std::string_view text);

// The same, without the header line "Depot depottype description".
std::string compact_p4_depot(std::string_view text);

// The same, each word cut before its first "@" ("<dev@example.com>" gives "<dev"): a word that
// begins with "@" leaves an empty place, so two blanks stand there.
std::string compact_p4_users(std::string_view text);

}  // namespace brevora
