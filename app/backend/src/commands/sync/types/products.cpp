// Products and their stock moves as they travel: a product's stock is derived here from
// its moves (commands/trade/products), never taken from a record; moves are facts, each
// written once, two devices' versions of one id settled alike everywhere. An older
// device sends no moves: what its product rows say of the stock becomes moves here.
#include <set>

#include "commands/sync/types/types.hpp"
#include "commands/trade/products.hpp"
#include "db/sync_outbox.hpp"
#include "util/clock.hpp"

namespace brivel::commands::sync {

namespace {

// What this device derives from the products and stock moves that arrived: their
// figures, from the moves (commands/trade/products). An opening derived here from an
// older device's row is sent on like a move written here.
void products_arrived(db::Connection& conn, const std::string& organization_id, const std::vector<std::string>& ids) {
  for (const std::string& id : std::set<std::string>(ids.begin(), ids.end()))
    if (const std::optional<std::string> opening = products::product_arrived(conn, id))
      db::sync_outbox::queue(conn, "stock_move", *opening, organization_id, "write");
}

// A move no entry posted (an opening, a count that moved no value) of a product removed
// here goes as the removal took such moves here (the product's removal trigger): it was
// written elsewhere before the removal reached that device. One made after that removal
// (the sample loaded again elsewhere) is the product made again's, whose record is on its
// way: it stays, as it stays where the product made again is here already.
void moves_arrived(db::Connection& conn, const std::string&, const std::vector<std::string>& ids) {
  db::Statement of_removed = conn.prepare(
      "SELECT m.created_at, COALESCE(d.removed_at, '') FROM stock_moves m JOIN sync_deletions d ON d.entity_type = "
      "'product' AND d.entity_id = m.product_id WHERE m.id = ?1 AND m.journal_entry_id IS NULL AND NOT EXISTS "
      "(SELECT 1 FROM products p WHERE p.id = m.product_id)");
  for (const std::string& id : ids) {
    of_removed.bind(1, id);
    const bool gone = of_removed.step() && !made_after(of_removed.text(1), of_removed.text(0));
    of_removed.reset();
    if (gone) conn.execute("DELETE FROM stock_moves WHERE id = ?1", id);
  }
  products::moves_arrived(conn, ids);
}

// An older device keeps its stock as figures on the product row, moved by its sales,
// purchases and counts, and sends the row (without `stock_from_moves`) after its plain sales
// and purchases, its edits, and in a full push; its documents travel without their lines
// and its counts without their products, so its rows are all that says what its stock
// became. A row states the stock as it stood there when the row was sent (the record's
// time; the row's own time of change when the record's does not read), which becomes a
// stated move here (products::stock_stated), sent on with the product's figures as the
// moves now give them, for the devices that read figures only.
void states_stock(Statements& sql, const std::string& organization_id, const RemoteEntity& record, const Incoming& in) {
  if (in.has_key("stock_from_moves") || in.find("quantity_on_hand") == nullptr) return;
  std::optional<clock::TimePoint> at = clock::parse_rfc3339(record.timestamp);
  if (!at) at = clock::parse_rfc3339(in.time("updated_at"));
  if (!at) return;
  db::Connection& conn = sql.connection();
  const std::optional<std::string> stated =
      products::stock_stated(conn, organization_id, record.entity_id, clock::to_rfc3339(*at),
                             in.amount("quantity_on_hand", true), in.amount("average_cost"));
  if (!stated) return;
  note_written(conn, "stock_move", *stated);
  note_written(conn, "product", record.entity_id);
}

// A move made again after a removal (the sample loaded again elsewhere) whose product here is
// the one removed, made before that removal: it waits for the product made again (whose
// record takes the one here away with the moves it held). One whose product is not here
// lands: judged by its time against the product's removal (moves_arrived), it is the product
// made again's or goes, as a device that held it when the removal came keeps it or lets it go
// (the product's removal trigger). Held back here instead, it would stay on the devices that
// held it and wait on this one for a product that may never come.
std::optional<Outcome> move_arriving(Statements& sql, const SyncedTable& t, const std::string& organization_id,
                                     const std::string& id, const std::vector<Value>& row) {
  const std::string product = text_of(row[column_at(t.travelling, "product_id")]);
  const std::string made = text_of(row[column_at(t.travelling, "created_at")]);
  if (const Value& entry = row[column_at(t.travelling, "journal_entry_id")];
      std::holds_alternative<std::string>(entry)) {
    const std::string& entry_id = std::get<std::string>(entry);
    if (sql.text("SELECT id FROM journal_entries WHERE id = ?1", entry_id)) {
      // Removed here, but its entry is here again (see held_move): the move comes back with it.
      if (sql.integer(kDeleted, t.entity_type, id).value_or(0) > 0) sql.execute(kUndelete, t.entity_type, id);
    } else if (const std::optional<std::string> entry_removed = sql.text(kRemovalHere, "journal_entry", entry_id);
               entry_removed && !made_after(*entry_removed, made)) {
      // Of an entry removed here, made before that removal (a void's opposite arriving after
      // its product went): the entry's removal took it wherever it was here, so it is held
      // with that removal as it is there (see held_move), not left standing without its
      // entry or product.
      sql.execute(kRemembered, t.entity_type, id, organization_id);
    }
  }
  const std::optional<std::string> removed_at = sql.text(kRemovalHere, t.entity_type, id);
  const std::optional<std::string> product_made = sql.text("SELECT created_at FROM products WHERE id = ?1", product);
  if (removed_at && product_made && made_after(*removed_at, made) && !made_after(*removed_at, *product_made))
    throw Error(kDanglingText);
  return std::nullopt;
}

// A move removed elsewhere (with the books it belonged to) goes here first, and its
// product's figures are derived again without it: a product made again under the id that
// landed before the removal holds them with the move still in.
void move_removing(Statements& sql, const std::string&, const std::string& id) {
  const std::optional<std::string> product = sql.text("SELECT product_id FROM stock_moves WHERE id = ?1", id);
  sql.execute("DELETE FROM stock_moves WHERE id = ?1", id);
  if (product) products::restate(sql.connection(), *product);
}

// A move of an entry that stays here stays with it, whatever removal of the move arrives:
// the entry takes its moves where its own removal arrives (see remove_moves_of_entry), and
// one a document keeps here (a user's payment made apart from the removal) keeps them, sent
// again for the device that removed them.
bool kept_with_entry(Statements& sql, const Call&, const std::string& id) {
  if (sql.integer("SELECT COUNT(*) FROM stock_moves m JOIN journal_entries e ON e.id = m.journal_entry_id WHERE "
                  "m.id = ?1",
                  id)
          .value_or(0) == 0)
    return false;
  note_written(sql.connection(), "stock_move", id);
  return true;
}

// ?1 the entry removed here, ?2 the move, ?3 the move's record.
const char* const kHoldMove =
    "UPDATE sync_deletions SET record = json_set(record, '$.held_moves.' || json_quote(?2), json(?3)) WHERE "
    "entity_type = 'journal_entry' AND entity_id = ?1 AND json_valid(record)";

// A move removed here whose entry is here again (a document kept elsewhere brought its
// posting back) lands over its removal (see move_arriving); one whose entry is removed here
// too is held with that entry's removal, and comes back with the entry (see
// bring_back_entry).
void held_move(Statements& sql, const SyncedTable& t, const std::string&, const std::string& id, const json& data,
               const std::vector<Value>& row) {
  const Value& entry = row[column_at(t.travelling, "journal_entry_id")];
  if (!std::holds_alternative<std::string>(entry)) return;
  sql.execute(kHoldMove, std::get<std::string>(entry), id, data.dump());
}

}  // namespace

void remove_moves_of_entry(Statements& sql, const std::string& organization_id, const std::string& entry_id) {
  std::vector<std::pair<std::string, std::string>> moves;
  {
    db::Statement& st = sql.bound("SELECT id, product_id FROM stock_moves WHERE journal_entry_id = ?1", entry_id);
    while (st.step()) moves.emplace_back(st.text(0), st.text(1));
    st.reset();
  }
  std::set<std::string> products;
  for (const auto& [id, product] : moves) {
    sql.execute(kRemembered, std::string("stock_move"), id, organization_id);
    sql.execute("DELETE FROM stock_moves WHERE id = ?1", id);
    products.insert(product);
  }
  for (const std::string& product : products) products::restate(sql.connection(), product);
}

void hold_moves_of_entry(Statements& sql, const std::string& entry_id) {
  std::vector<std::string> moves;
  {
    db::Statement& st = sql.bound("SELECT id FROM stock_moves WHERE journal_entry_id = ?1", entry_id);
    while (st.step()) moves.push_back(st.text(0));
    st.reset();
  }
  for (const std::string& id : moves) {
    const codec::JsonText record = one_record(sql.connection(), *table_of("stock_move"), id, "create");
    if (record.text == "null") continue;
    sql.execute(kHoldMove, entry_id, id, json::parse(record.text)["data"].dump());
  }
}

json moves_held_with(Statements& sql, const std::string& entry_id) {
  const std::optional<std::string> held = sql.text(
      "SELECT json_extract(record, '$.held_moves') FROM sync_deletions WHERE entity_type = 'journal_entry' AND "
      "entity_id = ?1 AND json_valid(record)",
      entry_id);
  return held ? json::parse(*held, nullptr, false) : json();
}

void bring_back_moves(Statements& sql, const Call& call, const json& moves) {
  if (!moves.is_object()) return;
  for (const auto& [id, data] : moves.items()) {
    if (!data.is_object()) continue;
    sql.execute(kUndelete, std::string("stock_move"), id);
    apply_upsert(sql, *table_of("stock_move"), call, RemoteEntity{"stock_move", id, "create", &data, ""});
  }
}

// A product's stock is derived from its moves (see products::product_arrived): the
// figures a record carries are for older devices, and for a row an older device sent.
SyncedTable product_table() {
  SyncedTable t = described("product", "products",
                            {{"id", Kind::Text},
                             {"organization_id", Kind::Text},
                             {"name", Kind::Text},
                             {"sku", Kind::OptText},
                             {"category", Kind::OptText, true, ""},
                             {"unit", Kind::Text},
                             {"average_cost", Kind::Amount, true, nullptr, true},
                             {"selling_price", Kind::Amount, true, "0"},
                             {"quantity_on_hand", Kind::Signed, true, nullptr, true},
                             {"is_active", Kind::Flag},
                             {"created_at", Kind::Time},
                             {"updated_at", Kind::Time},
                             {"stock_from_moves", Kind::Flag, true, "0"}});
  t.rules.after_apply = &products_arrived;
  t.rules.says = &states_stock;
  return t;
}

// A product's stock moves: facts, each written once. Two devices may write one id
// apart (an opening each from its own row, a void's opposite each derived): the
// later time wins, then the larger figures, alike on every device; a void's opposite
// then follows its move (products::moves_arrived).
SyncedTable stock_move_table() {
  SyncedTable moves = described("stock_move", "stock_moves", {{"id", Kind::Text}});
  moves.version_column = "created_at";
  moves.here = "SELECT organization_id, created_at FROM stock_moves WHERE id = ?1";
  moves.upsert +=
      " WHERE (excluded.created_at, excluded.date, excluded.quantity, excluded.value, excluded.unit_cost) > "
      "(stock_moves.created_at, stock_moves.date, stock_moves.quantity, stock_moves.value, stock_moves.unit_cost)";
  moves.rules.after_apply = &moves_arrived;
  moves.rules.arriving = &move_arriving;
  moves.rules.removing = &move_removing;
  moves.rules.kept_for = &kept_with_entry;
  moves.rules.held = &held_move;
  return moves;
}

}  // namespace brivel::commands::sync
