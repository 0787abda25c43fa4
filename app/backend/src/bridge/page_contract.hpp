// The page's command contract, written from the bridge table: every command with its
// argument object and result, and every record those carry (app/ui/contract.generated.ts;
// `make contract` writes it).
// Invariant: the text is a function of the table and of its areas' type notes alone, so a
// committed copy that differs from it is out of date, and a backend test says where.
#pragma once

#include <string>

#include "bridge/bridge.hpp"
#include "bridge/shape.hpp"

namespace brivel::bridge::page_contract {

// Where the committed contract lives, from the repository's root.
inline constexpr const char* kPath = "app/ui/contract.generated.ts";

// The book holding what is said by hand of the application's types, as each area of
// `bridge`'s table noted it (Bridge::add_type_notes): page names where two records share a
// C++ name or the page already knows one by another, the few words a text field may hold,
// and the fields of the records whose codec is written by hand.
shape::Book application_book(const Bridge& bridge);

// The contract of `bridge`'s table, described with `book`. Throws std::logic_error naming
// the command or type when the table cannot be written down: a type nobody described, two
// records under one page name, a hand-made description no command reaches.
std::string generate(const Bridge& bridge, shape::Book book);

// Empty when `committed` equals `generated`; else one sentence naming the first difference
// by record and field or by command.
std::string first_difference(const std::string& committed, const std::string& generated);

}  // namespace brivel::bridge::page_contract
