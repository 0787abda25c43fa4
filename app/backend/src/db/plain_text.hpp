// The database's English messages in the page's language.
//
// SQLite words its refusals for a developer ("CHECK constraint failed:
// contact_type IN ('customer','supplier','both')"). A reply never shows that
// text: the bridge passes every refusal through `plain_text`, and a command
// that lists failures per row (an import) does the same for each row.
//
// Invariant: only the database's own phrases are replaced (and what follows
// them, which is SQL); a text without one comes back unchanged, so the
// program's own Indonesian messages pass as they are.
#pragma once

#include <string>
#include <string_view>

namespace brivel::db {

std::string plain_text(std::string_view message);

}  // namespace brivel::db
