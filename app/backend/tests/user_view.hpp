// What a user of one organization sees: every list and report the page shows, read only
// through the bridge with the page's own commands and arguments, for fixed wide periods.
// Invariant: two devices whose books agree give the same view, line for line; what a
// device legitimately keeps for itself (see user_view.cpp) is left out, nothing else.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"

namespace brivel::testing {

// The view as sorted text lines, one per row of a list and per figure of a report, each
// named by the command (and the period or row) it came from. Report files the page writes
// (CSV) go to `scratch`, a folder of the caller's.
std::vector<std::string> user_view(bridge::Bridge& bridge, const std::string& organization_id,
                                   const std::filesystem::path& scratch);

// The lines only one of two views holds, at most `most` of each side, labelled; empty when
// they agree.
std::string view_difference(const std::vector<std::string>& a, const std::string& a_label,
                            const std::vector<std::string>& b, const std::string& b_label, size_t most = 6);

}  // namespace brivel::testing
