#include "db/schema.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/sync_outbox.hpp"
#include "util/clock.hpp"
#include "util/ids.hpp"
#include "util/money.hpp"
#include "util/quantity.hpp"

namespace brivel::db::schema {

namespace {

const std::string ORGANIZATIONS_TABLE = R"(CREATE TABLE IF NOT EXISTS organizations (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    business_type TEXT NOT NULL,
    fiscal_year_start INTEGER NOT NULL DEFAULT 1,
    currency TEXT NOT NULL DEFAULT 'IDR',
    tax_regime TEXT NOT NULL DEFAULT 'pph_final_05',
    onboarding_complete INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
)";

const std::string ACCOUNTS_TABLE = R"(CREATE TABLE IF NOT EXISTS accounts (
    id TEXT PRIMARY KEY,
    organization_id TEXT NOT NULL REFERENCES organizations(id),
    code TEXT NOT NULL,
    name TEXT NOT NULL,
    account_type TEXT NOT NULL CHECK(account_type IN ('asset','liability','equity','revenue','expense')),
    parent_id TEXT REFERENCES accounts(id),
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    UNIQUE(organization_id, code)
);
)";

const std::string CONTACTS_TABLE = R"(CREATE TABLE IF NOT EXISTS contacts (
    id TEXT PRIMARY KEY,
    organization_id TEXT NOT NULL REFERENCES organizations(id),
    name TEXT NOT NULL,
    contact_type TEXT NOT NULL CHECK(contact_type IN ('customer','supplier','both')),
    email TEXT,
    phone TEXT,
    address TEXT,
    tax_id TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
)";

const std::string JOURNAL_ENTRIES_TABLE = R"(CREATE TABLE IF NOT EXISTS journal_entries (
    id TEXT PRIMARY KEY,
    organization_id TEXT NOT NULL REFERENCES organizations(id),
    entry_number INTEGER NOT NULL,
    date TEXT NOT NULL,
    description TEXT NOT NULL,
    source_type TEXT,
    source_id TEXT,
    is_posted INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    UNIQUE(organization_id, entry_number)
);
)";

const std::string JOURNAL_LINES_TABLE = R"(CREATE TABLE IF NOT EXISTS journal_lines (
    id TEXT PRIMARY KEY,
    journal_entry_id TEXT NOT NULL REFERENCES journal_entries(id),
    account_id TEXT NOT NULL REFERENCES accounts(id),
    debit_amount REAL NOT NULL DEFAULT 0,
    credit_amount REAL NOT NULL DEFAULT 0,
    description TEXT,
    CHECK(debit_amount >= 0 AND credit_amount >= 0),
    CHECK(NOT (debit_amount > 0 AND credit_amount > 0))
);
)";

const std::string INVOICES_TABLE = R"(CREATE TABLE IF NOT EXISTS invoices (
    id TEXT PRIMARY KEY,
    organization_id TEXT NOT NULL REFERENCES organizations(id),
    invoice_number TEXT NOT NULL,
    contact_id TEXT NOT NULL REFERENCES contacts(id),
    date TEXT NOT NULL,
    due_date TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'unpaid' CHECK(status IN ('unpaid','partial','paid','void')),
    total_amount REAL NOT NULL DEFAULT 0,
    journal_entry_id TEXT REFERENCES journal_entries(id),
    notes TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    UNIQUE(organization_id, invoice_number)
);
)";

const std::string INVOICE_LINES_TABLE = R"(CREATE TABLE IF NOT EXISTS invoice_lines (
    id TEXT PRIMARY KEY,
    invoice_id TEXT NOT NULL REFERENCES invoices(id),
    product_id TEXT,
    description TEXT NOT NULL,
    quantity REAL NOT NULL,
    unit_price REAL NOT NULL,
    amount REAL NOT NULL
);
)";

const std::string PRODUCTS_TABLE = R"(CREATE TABLE IF NOT EXISTS products (
    id TEXT PRIMARY KEY,
    organization_id TEXT NOT NULL REFERENCES organizations(id),
    name TEXT NOT NULL,
    sku TEXT,
    category TEXT,
    unit TEXT NOT NULL DEFAULT 'pcs',
    average_cost REAL NOT NULL DEFAULT 0,
    selling_price REAL NOT NULL DEFAULT 0,
    quantity_on_hand REAL NOT NULL DEFAULT 0,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    stock_from_moves INTEGER NOT NULL DEFAULT 0
);
)";

const std::string CLOSING_PERIODS_TABLE = R"(CREATE TABLE IF NOT EXISTS closing_periods (
    id TEXT PRIMARY KEY,
    organization_id TEXT NOT NULL REFERENCES organizations(id),
    period_type TEXT NOT NULL CHECK(period_type IN ('monthly','annual')),
    start_date TEXT NOT NULL,
    end_date TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'open' CHECK(status IN ('open','closed')),
    closed_at TEXT,
    closing_journal_entry_id TEXT REFERENCES journal_entries(id),
    updated_at TEXT
);
)";

const std::string BILLS_TABLE = R"(CREATE TABLE IF NOT EXISTS bills (
    id TEXT PRIMARY KEY,
    organization_id TEXT NOT NULL REFERENCES organizations(id),
    bill_number TEXT NOT NULL,
    contact_id TEXT NOT NULL REFERENCES contacts(id),
    date TEXT NOT NULL,
    due_date TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'unpaid' CHECK(status IN ('unpaid','partial','paid','void')),
    total_amount REAL NOT NULL DEFAULT 0,
    category TEXT NOT NULL DEFAULT 'expense',
    journal_entry_id TEXT REFERENCES journal_entries(id),
    notes TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
)";

const std::string BILL_LINES_TABLE = R"(CREATE TABLE IF NOT EXISTS bill_lines (
    id TEXT PRIMARY KEY,
    bill_id TEXT NOT NULL REFERENCES bills(id),
    product_id TEXT,
    description TEXT NOT NULL,
    quantity REAL NOT NULL,
    unit_price REAL NOT NULL,
    amount REAL NOT NULL
);
)";

const std::string BILL_PAYMENTS_TABLE = R"(CREATE TABLE IF NOT EXISTS bill_payments (
    id TEXT PRIMARY KEY,
    bill_id TEXT NOT NULL REFERENCES bills(id),
    organization_id TEXT NOT NULL REFERENCES organizations(id),
    amount REAL NOT NULL,
    date TEXT NOT NULL,
    journal_entry_id TEXT REFERENCES journal_entries(id),
    notes TEXT,
    created_at TEXT NOT NULL
);
)";

const std::string INVOICE_PAYMENTS_TABLE = R"(CREATE TABLE IF NOT EXISTS invoice_payments (
    id TEXT PRIMARY KEY,
    invoice_id TEXT NOT NULL REFERENCES invoices(id),
    organization_id TEXT NOT NULL REFERENCES organizations(id),
    amount REAL NOT NULL,
    date TEXT NOT NULL,
    journal_entry_id TEXT REFERENCES journal_entries(id),
    notes TEXT,
    created_at TEXT NOT NULL
);
)";

// Columns 1 to 14 only: asset_type and source_bill_id arrive through the
// upgrade steps on every file, the new ones included.
const std::string FIXED_ASSETS_TABLE = R"(CREATE TABLE IF NOT EXISTS fixed_assets (
    id TEXT PRIMARY KEY,
    organization_id TEXT NOT NULL REFERENCES organizations(id),
    name TEXT NOT NULL,
    asset_code TEXT NOT NULL,
    category TEXT NOT NULL,
    acquisition_date TEXT NOT NULL,
    acquisition_cost REAL NOT NULL,
    useful_life_months INTEGER NOT NULL,
    depreciation_method TEXT NOT NULL DEFAULT 'straight_line',
    salvage_value REAL NOT NULL DEFAULT 0,
    status TEXT NOT NULL DEFAULT 'active' CHECK(status IN ('active','disposed','fully_depreciated')),
    notes TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
)";

const std::string ASSET_DEPRECIATION_TABLE = R"(CREATE TABLE IF NOT EXISTS asset_depreciation (
    id TEXT PRIMARY KEY,
    asset_id TEXT NOT NULL REFERENCES fixed_assets(id),
    journal_entry_id TEXT REFERENCES journal_entries(id),
    period_date TEXT NOT NULL,
    amount REAL NOT NULL,
    created_at TEXT NOT NULL
);
)";

const std::string NOTIFICATIONS_TABLE = R"(CREATE TABLE IF NOT EXISTS notifications (
    id TEXT PRIMARY KEY,
    organization_id TEXT NOT NULL REFERENCES organizations(id),
    notification_type TEXT NOT NULL,
    title TEXT NOT NULL,
    message TEXT NOT NULL,
    reference_type TEXT,
    reference_id TEXT,
    is_read INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL
);
)";

const std::string BANK_ACCOUNTS_TABLE = R"(CREATE TABLE IF NOT EXISTS bank_accounts (
    id TEXT PRIMARY KEY,
    organization_id TEXT NOT NULL REFERENCES organizations(id),
    account_id TEXT NOT NULL REFERENCES accounts(id),
    name TEXT NOT NULL,
    bank_name TEXT,
    account_number TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
)";

const std::string BANK_TRANSACTIONS_TABLE = R"(CREATE TABLE IF NOT EXISTS bank_transactions (
    id TEXT PRIMARY KEY,
    bank_account_id TEXT NOT NULL REFERENCES bank_accounts(id),
    date TEXT NOT NULL,
    description TEXT NOT NULL,
    amount REAL NOT NULL,
    reconciled_journal_entry_id TEXT REFERENCES journal_entries(id),
    import_batch_id TEXT,
    created_at TEXT NOT NULL
);
)";

const std::string TAX_PAYMENTS_TABLE = R"(CREATE TABLE IF NOT EXISTS tax_payments (
    id TEXT PRIMARY KEY,
    organization_id TEXT NOT NULL REFERENCES organizations(id),
    year INTEGER NOT NULL,
    month INTEGER NOT NULL,
    amount REAL NOT NULL,
    paid_date TEXT NOT NULL,
    notes TEXT,
    created_at TEXT NOT NULL,
    UNIQUE(organization_id, year, month)
);
)";

const std::string AUDIT_LOG_TABLE = R"(CREATE TABLE IF NOT EXISTS audit_log (
    id TEXT PRIMARY KEY,
    organization_id TEXT NOT NULL,
    timestamp TEXT NOT NULL,
    action TEXT NOT NULL,
    entity_type TEXT NOT NULL,
    entity_id TEXT,
    description TEXT NOT NULL,
    user_id TEXT
);
)";

const std::string SCHEDULED_TRANSACTIONS_TABLE = R"(CREATE TABLE IF NOT EXISTS scheduled_transactions (
    id TEXT PRIMARY KEY,
    organization_id TEXT NOT NULL REFERENCES organizations(id),
    description TEXT NOT NULL,
    account_code TEXT NOT NULL,
    amount REAL NOT NULL,
    frequency TEXT NOT NULL DEFAULT 'monthly',
    day_of_month INTEGER NOT NULL DEFAULT 1,
    next_due_date TEXT NOT NULL,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
)";

// What a stock count changed, product by product, so that voiding its entry
// can put each product's stock back by what the count added or took. Kept
// beside the entry, not bound to it: a row whose entry or product is gone
// (a product removed by another device) changes nothing when read.
const std::string STOCK_COUNT_LINES_TABLE = R"(CREATE TABLE IF NOT EXISTS stock_count_lines (
    id TEXT PRIMARY KEY,
    journal_entry_id TEXT NOT NULL,
    product_id TEXT NOT NULL,
    quantity_change REAL NOT NULL,
    average_cost REAL NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_stock_count_lines_entry ON stock_count_lines(journal_entry_id);
CREATE INDEX IF NOT EXISTS idx_stock_count_lines_product ON stock_count_lines(product_id);
)";

// Every movement of a product's stock, the facts its figures are derived
// from: a product's quantity on hand is the sum of its moves' quantities, its
// stock value the sum of their values (whole sen, signed), and its average
// cost follows from both (commands/trade/products). A move made with a journal
// entry carries exactly what that entry posts to inventory for the product, so
// the ledger's inventory and the products' stock values agree to the sen; a
// void writes the exact opposite of the voided entry's moves. `unit_cost` is
// the cost the units moved at, kept as the product's average while no stock is
// held. Deleting a product takes with it the moves no standing entry made (see
// below). A plain table of the organization, with ids and times as the other
// travelling tables have.
//
// A product removed (with the sample books, on another device, before a sale
// or a count of it made here arrived there) leaves the moves of such an entry:
// they are what the entry posted to inventory, and the ledger keeps the entry.
// So too the moves of an entry neither here nor removed here: it is on its way
// (the cloud handed its move first), and lands to find them. And a move no entry
// posted that was made after the removal another device told (the time remembered
// before the row goes): it is the product made again's, arrived ahead of it. Times
// are the UTC texts the devices write, which order as the times do.
const std::string MOVES_OF_A_REMOVED_PRODUCT =
    "CREATE TRIGGER IF NOT EXISTS stock_moves_of_removed_product AFTER DELETE ON products BEGIN "
    "DELETE FROM stock_moves WHERE product_id = OLD.id AND NOT EXISTS "
    "(SELECT 1 FROM journal_entries e WHERE e.id = stock_moves.journal_entry_id) AND "
    "(journal_entry_id IS NULL OR EXISTS (SELECT 1 FROM sync_deletions d WHERE d.entity_type = 'journal_entry' "
    "AND d.entity_id = stock_moves.journal_entry_id)) AND NOT (journal_entry_id IS NULL AND EXISTS (SELECT 1 FROM "
    "sync_deletions d WHERE d.entity_type = 'product' AND d.entity_id = OLD.id AND d.removed_at <> '' AND "
    "d.removed_at < stock_moves.created_at)); END;";
// The few moves an older device's rows stated (see products::stock_stated), found by
// product without reading the others'.
const std::string STATED_MOVES_INDEX =
    "CREATE INDEX IF NOT EXISTS idx_stock_moves_stated ON stock_moves(product_id, id, stated_quantity, stated_value) "
    "WHERE stated_quantity IS NOT NULL;";
const std::string STOCK_MOVES_TABLE = R"(CREATE TABLE IF NOT EXISTS stock_moves (
    id TEXT PRIMARY KEY,
    organization_id TEXT NOT NULL,
    product_id TEXT NOT NULL,
    date TEXT NOT NULL,
    quantity REAL NOT NULL,
    value REAL NOT NULL,
    unit_cost REAL NOT NULL DEFAULT 0,
    source_type TEXT NOT NULL,
    source_id TEXT,
    journal_entry_id TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    stated_quantity REAL,
    stated_value REAL
);
CREATE INDEX IF NOT EXISTS idx_stock_moves_product
    ON stock_moves(product_id, date, created_at, id, quantity, value, unit_cost);
CREATE INDEX IF NOT EXISTS idx_stock_moves_entry ON stock_moves(journal_entry_id);
CREATE INDEX IF NOT EXISTS idx_stock_moves_organization ON stock_moves(organization_id);
)" + STATED_MOVES_INDEX + MOVES_OF_A_REMOVED_PRODUCT;

// The rows of synced tables deleted on this device or by a deletion another device
// sent: a record of such a row written apart (an edit made elsewhere before the
// deletion reached it) does not bring it back, so the deletion ends the same on
// every device. Only a document that names the row brings it back: as the document
// carries it, or as it was deleted here or last edited elsewhere since (`record`, its
// record's data) when that is the newer. `removed_at` is the time of the latest removal,
// as the device that removed the row stamped it (never before the row's own times): a
// row made again under the id after it (created later: the sample books loaded again)
// lands on every device, an edit of the row removed does not. Null (a removal from
// before removals were timed, or told by an older device) holds for good.
const std::string SYNC_DELETIONS_TABLE = R"(CREATE TABLE IF NOT EXISTS sync_deletions (
    entity_type TEXT NOT NULL,
    entity_id TEXT NOT NULL,
    organization_id TEXT NOT NULL,
    record TEXT NOT NULL,
    removed_at TEXT,
    PRIMARY KEY (entity_type, entity_id)
);
CREATE INDEX IF NOT EXISTS idx_sync_deletions_organization ON sync_deletions(organization_id);
)";

// Accounts of one organization made apart under one code (a feature on one device, a
// scenario on another) are one account on every device: the one with the smaller id
// keeps the code and the other is merged into it (commands/sync/account_merge). Each
// device merges for itself, so this memory stays on the device: an account merged here
// and the account it went into, so that a record, a row or a page naming the merged one
// lands on the one that kept the code.
const std::string ACCOUNT_MERGES_TABLE = R"(CREATE TABLE IF NOT EXISTS account_merges (
    account_id TEXT PRIMARY KEY,
    organization_id TEXT NOT NULL,
    into_account_id TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_account_merges_into ON account_merges(into_account_id);
)";

// The report indexes whose keys a restore writes in random order: applied in batches,
// each batch would rewrite most of their pages (and the file many times over), so a
// restore sets them aside while it applies and makes them once at its end. One that
// never ends has them made again by the next start (the last upgrade step).
const std::string kLinesByAccount =
    "CREATE INDEX IF NOT EXISTS idx_journal_lines_account "
    "ON journal_lines(account_id, journal_entry_id, debit_amount, credit_amount);";
const std::string kUnpostedEntries =
    "CREATE INDEX IF NOT EXISTS idx_journal_entries_unposted ON journal_entries(id) WHERE is_posted = 0;";
const std::string kEntriesByDateAndText =
    "CREATE INDEX IF NOT EXISTS idx_journal_entries_org_date_text ON journal_entries(organization_id, date, "
    "description, id);";
const std::string kEntriesByDateDescribed =
    "CREATE INDEX IF NOT EXISTS idx_journal_entries_org_date_described "
    "ON journal_entries(organization_id, date, entry_number, is_posted, source_type, id, description);";
const std::string kReportIndexes = kLinesByAccount + kUnpostedEntries + kEntriesByDateAndText + kEntriesByDateDescribed;

// An upgrade step: when `probe` does not compile (the column is missing) or
// there is no probe, `statement` runs. A step that may read whole tables
// names what it does in `notice`, said before it makes a missing index.
struct UpgradeStep {
  const char* probe;
  std::string statement;
  const char* notice = nullptr;
};

// Every date's posted lines of an organization summed per account (the
// closing entry apart), so that a report over months or years reads a few
// rows per day instead of every line. The sums are derived data: the
// triggers below never compute a figure, they only list the (organization,
// date) pairs whose lines or entries changed in `ledger_days_stale`, in the
// same transaction as the change (so a rollback takes the mark back too);
// the ledger query layer recomputes those dates from the lines before it
// reads the sums (a posting on a date that was up to date adds its own
// lines instead and takes the mark off, which gives the same rows). A date listed there has no trusted sums; a date not
// listed has sums equal to its lines. INSERT OR REPLACE deletes the row it
// replaces without firing delete triggers, hence the BEFORE INSERT marks of
// the row about to be replaced. The sums are whole sen (each line rounded to
// the sen, then added as integers), so they do not depend on the order in
// which the lines were summed.
const std::string LEDGER_DAY_SUMS = R"(
CREATE TABLE IF NOT EXISTS ledger_day_sums (
    organization_id TEXT NOT NULL,
    date TEXT NOT NULL,
    closing INTEGER NOT NULL,
    account_id TEXT NOT NULL,
    debit_sen INTEGER NOT NULL,
    credit_sen INTEGER NOT NULL,
    PRIMARY KEY (organization_id, date, closing, account_id)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS idx_ledger_day_sums_account ON ledger_day_sums(account_id, date, debit_sen, credit_sen);
CREATE TABLE IF NOT EXISTS ledger_days_stale (
    organization_id TEXT NOT NULL,
    date TEXT NOT NULL,
    PRIMARY KEY (organization_id, date)
) WITHOUT ROWID;
CREATE TRIGGER IF NOT EXISTS ledger_days_entry_replaced BEFORE INSERT ON journal_entries BEGIN
    INSERT OR IGNORE INTO ledger_days_stale SELECT organization_id, date FROM journal_entries WHERE id = NEW.id;
END;
CREATE TRIGGER IF NOT EXISTS ledger_days_entry_inserted AFTER INSERT ON journal_entries BEGIN
    INSERT OR IGNORE INTO ledger_days_stale VALUES (NEW.organization_id, NEW.date);
END;
CREATE TRIGGER IF NOT EXISTS ledger_days_entry_updated
AFTER UPDATE OF id, organization_id, date, is_posted, source_type ON journal_entries BEGIN
    INSERT OR IGNORE INTO ledger_days_stale VALUES (OLD.organization_id, OLD.date);
    INSERT OR IGNORE INTO ledger_days_stale VALUES (NEW.organization_id, NEW.date);
END;
CREATE TRIGGER IF NOT EXISTS ledger_days_entry_deleted AFTER DELETE ON journal_entries BEGIN
    INSERT OR IGNORE INTO ledger_days_stale VALUES (OLD.organization_id, OLD.date);
END;
CREATE TRIGGER IF NOT EXISTS ledger_days_line_replaced BEFORE INSERT ON journal_lines BEGIN
    INSERT OR IGNORE INTO ledger_days_stale SELECT je.organization_id, je.date
    FROM journal_lines jl JOIN journal_entries je ON je.id = jl.journal_entry_id WHERE jl.id = NEW.id;
END;
CREATE TRIGGER IF NOT EXISTS ledger_days_line_inserted AFTER INSERT ON journal_lines BEGIN
    INSERT OR IGNORE INTO ledger_days_stale SELECT organization_id, date FROM journal_entries
    WHERE id = NEW.journal_entry_id;
END;
CREATE TRIGGER IF NOT EXISTS ledger_days_line_updated
AFTER UPDATE OF id, journal_entry_id, account_id, debit_amount, credit_amount ON journal_lines BEGIN
    INSERT OR IGNORE INTO ledger_days_stale SELECT organization_id, date FROM journal_entries
    WHERE id IN (OLD.journal_entry_id, NEW.journal_entry_id);
END;
CREATE TRIGGER IF NOT EXISTS ledger_days_line_deleted AFTER DELETE ON journal_lines BEGIN
    INSERT OR IGNORE INTO ledger_days_stale SELECT organization_id, date FROM journal_entries
    WHERE id = OLD.journal_entry_id;
END;
)";

// The cash flow's day rows, derived from the lines beside the day sums and
// kept by the same stale list: per (organization, date, section,
// description) the whole sen of the cash the date's entries move in or out
// of the cash accounts, and where that description first appears that day
// (entry number; the rank is 0, an entry moving its cash as one net amount),
// so that a period's rows read in (date, first_number, first_rank) order
// give the descriptions in the order the entries give them. An entry's section and description
// hang on more than the journal rows the triggers above watch: the entry's
// description and number (the fallback description, the order), and the
// codes of the accounts its entry's lines are on (which account is cash,
// which counterpart wins). So those columns mark dates too: an entry's own
// date; for an account, every date with a line on it (as it was and as it
// becomes: a new account may give lines their first counterpart, an INSERT
// OR REPLACE may drop another account of the same code). An account written
// again the same (id, organization, code) marks nothing.
const std::string LEDGER_DAY_CASH_FLOW = R"(
CREATE TABLE IF NOT EXISTS ledger_day_cash_flow (
    organization_id TEXT NOT NULL,
    date TEXT NOT NULL,
    section INTEGER NOT NULL,
    description TEXT NOT NULL,
    first_number INTEGER NOT NULL,
    first_rank INTEGER NOT NULL,
    sen INTEGER NOT NULL,
    PRIMARY KEY (organization_id, date, section, description)
) WITHOUT ROWID;
CREATE TRIGGER IF NOT EXISTS ledger_days_entry_described
AFTER UPDATE OF entry_number, description ON journal_entries BEGIN
    INSERT OR IGNORE INTO ledger_days_stale VALUES (NEW.organization_id, NEW.date);
END;
CREATE TRIGGER IF NOT EXISTS ledger_days_account_inserted BEFORE INSERT ON accounts BEGIN
    INSERT OR IGNORE INTO ledger_days_stale SELECT DISTINCT je.organization_id, je.date
    FROM journal_lines jl JOIN journal_entries je ON je.id = jl.journal_entry_id
    WHERE jl.account_id IN (
        SELECT id FROM accounts WHERE organization_id = NEW.organization_id AND code = NEW.code AND id != NEW.id
        UNION ALL SELECT NEW.id WHERE NOT EXISTS (SELECT 1 FROM accounts WHERE id = NEW.id
            AND organization_id = NEW.organization_id AND code = NEW.code));
END;
CREATE TRIGGER IF NOT EXISTS ledger_days_account_updated AFTER UPDATE OF id, organization_id, code ON accounts
WHEN OLD.id IS NOT NEW.id OR OLD.organization_id IS NOT NEW.organization_id OR OLD.code IS NOT NEW.code BEGIN
    INSERT OR IGNORE INTO ledger_days_stale SELECT DISTINCT je.organization_id, je.date
    FROM journal_lines jl JOIN journal_entries je ON je.id = jl.journal_entry_id
    WHERE jl.account_id IN (OLD.id, NEW.id);
END;
CREATE TRIGGER IF NOT EXISTS ledger_days_account_deleted AFTER DELETE ON accounts BEGIN
    INSERT OR IGNORE INTO ledger_days_stale SELECT DISTINCT je.organization_id, je.date
    FROM journal_lines jl JOIN journal_entries je ON je.id = jl.journal_entry_id WHERE jl.account_id = OLD.id;
END;
)";

// A day row changed in place (a posting adding its lines to its date's rows)
// moves its rolled-up row by the difference, in one statement; a row moved to
// another rolled-up row (another year, account or organization) is taken off
// the one and added to the other by the triggers below.
const std::string LEDGER_ROLLUPS_CHANGED = R"(
CREATE TRIGGER IF NOT EXISTS ledger_rollup_day_sum_changed AFTER UPDATE ON ledger_day_sums
WHEN NEW.organization_id IS OLD.organization_id AND substr(NEW.date, 1, 4) IS substr(OLD.date, 1, 4)
    AND NEW.closing IS OLD.closing AND NEW.account_id IS OLD.account_id BEGIN
    UPDATE ledger_year_sums SET debit_sen = debit_sen + NEW.debit_sen - OLD.debit_sen,
        credit_sen = credit_sen + NEW.credit_sen - OLD.credit_sen
    WHERE organization_id = OLD.organization_id AND year = substr(OLD.date, 1, 4) AND closing = OLD.closing
        AND account_id = OLD.account_id;
END;
CREATE TRIGGER IF NOT EXISTS ledger_rollup_day_total_changed AFTER UPDATE ON ledger_day_totals
WHEN NEW.organization_id IS OLD.organization_id BEGIN
    UPDATE ledger_books_totals SET debit_sen = debit_sen + NEW.debit_sen - OLD.debit_sen,
        voidable_sen = voidable_sen + NEW.voidable_sen - OLD.voidable_sen WHERE organization_id = OLD.organization_id;
END;
)";

// Totals rolled up from the day rows, so that what would sum every date of
// the books reads a few rows instead: per (organization, year, closing,
// account) the sums of that year's day sums, and per organization the
// debits of its posted entries and of those that may still be voided (the
// posting limit's reserve for their reversals), through a row per date. The
// database keeps them: triggers on the day rows add a row's sen when it is
// written and take them off when it goes, in the writing transaction, so a
// rolled-up row always equals the day rows beneath it (whole sen, added and
// taken off as integers: nothing drifts) and follows the day rows'
// invariant, stale or equal to the lines. `days` counts the day rows beneath
// a rolled-up row, which goes with its last one.
const std::string LEDGER_ROLLUPS = R"(
CREATE TABLE IF NOT EXISTS ledger_year_sums (
    organization_id TEXT NOT NULL,
    year TEXT NOT NULL,
    closing INTEGER NOT NULL,
    account_id TEXT NOT NULL,
    debit_sen INTEGER NOT NULL,
    credit_sen INTEGER NOT NULL,
    days INTEGER NOT NULL,
    PRIMARY KEY (organization_id, year, closing, account_id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS ledger_day_totals (
    organization_id TEXT NOT NULL,
    date TEXT NOT NULL,
    debit_sen INTEGER NOT NULL,
    voidable_sen INTEGER NOT NULL,
    PRIMARY KEY (organization_id, date)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS ledger_books_totals (
    organization_id TEXT NOT NULL PRIMARY KEY,
    debit_sen INTEGER NOT NULL,
    voidable_sen INTEGER NOT NULL,
    days INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TRIGGER IF NOT EXISTS ledger_rollup_day_sum_added AFTER INSERT ON ledger_day_sums BEGIN
    INSERT INTO ledger_year_sums VALUES (NEW.organization_id, substr(NEW.date, 1, 4), NEW.closing, NEW.account_id,
        NEW.debit_sen, NEW.credit_sen, 1)
    ON CONFLICT (organization_id, year, closing, account_id) DO UPDATE SET debit_sen = debit_sen + excluded.debit_sen,
        credit_sen = credit_sen + excluded.credit_sen, days = days + 1;
END;
CREATE TRIGGER IF NOT EXISTS ledger_rollup_day_sum_removed AFTER DELETE ON ledger_day_sums BEGIN
    UPDATE ledger_year_sums SET debit_sen = debit_sen - OLD.debit_sen, credit_sen = credit_sen - OLD.credit_sen,
        days = days - 1
    WHERE organization_id = OLD.organization_id AND year = substr(OLD.date, 1, 4) AND closing = OLD.closing
        AND account_id = OLD.account_id;
    DELETE FROM ledger_year_sums WHERE organization_id = OLD.organization_id AND year = substr(OLD.date, 1, 4)
        AND closing = OLD.closing AND account_id = OLD.account_id AND days <= 0;
END;
CREATE TRIGGER IF NOT EXISTS ledger_rollup_day_sum_moved AFTER UPDATE ON ledger_day_sums
WHEN NEW.organization_id IS NOT OLD.organization_id OR substr(NEW.date, 1, 4) IS NOT substr(OLD.date, 1, 4)
    OR NEW.closing IS NOT OLD.closing OR NEW.account_id IS NOT OLD.account_id BEGIN
    UPDATE ledger_year_sums SET debit_sen = debit_sen - OLD.debit_sen, credit_sen = credit_sen - OLD.credit_sen,
        days = days - 1
    WHERE organization_id = OLD.organization_id AND year = substr(OLD.date, 1, 4) AND closing = OLD.closing
        AND account_id = OLD.account_id;
    DELETE FROM ledger_year_sums WHERE organization_id = OLD.organization_id AND year = substr(OLD.date, 1, 4)
        AND closing = OLD.closing AND account_id = OLD.account_id AND days <= 0;
    INSERT INTO ledger_year_sums VALUES (NEW.organization_id, substr(NEW.date, 1, 4), NEW.closing, NEW.account_id,
        NEW.debit_sen, NEW.credit_sen, 1)
    ON CONFLICT (organization_id, year, closing, account_id) DO UPDATE SET debit_sen = debit_sen + excluded.debit_sen,
        credit_sen = credit_sen + excluded.credit_sen, days = days + 1;
END;
CREATE TRIGGER IF NOT EXISTS ledger_rollup_day_total_added AFTER INSERT ON ledger_day_totals BEGIN
    INSERT INTO ledger_books_totals VALUES (NEW.organization_id, NEW.debit_sen, NEW.voidable_sen, 1)
    ON CONFLICT (organization_id) DO UPDATE SET debit_sen = debit_sen + excluded.debit_sen,
        voidable_sen = voidable_sen + excluded.voidable_sen, days = days + 1;
END;
CREATE TRIGGER IF NOT EXISTS ledger_rollup_day_total_removed AFTER DELETE ON ledger_day_totals BEGIN
    UPDATE ledger_books_totals SET debit_sen = debit_sen - OLD.debit_sen, voidable_sen = voidable_sen -
        OLD.voidable_sen, days = days - 1 WHERE organization_id = OLD.organization_id;
    DELETE FROM ledger_books_totals WHERE organization_id = OLD.organization_id AND days <= 0;
END;
CREATE TRIGGER IF NOT EXISTS ledger_rollup_day_total_moved AFTER UPDATE ON ledger_day_totals
WHEN NEW.organization_id IS NOT OLD.organization_id BEGIN
    UPDATE ledger_books_totals SET debit_sen = debit_sen - OLD.debit_sen, voidable_sen = voidable_sen -
        OLD.voidable_sen, days = days - 1 WHERE organization_id = OLD.organization_id;
    DELETE FROM ledger_books_totals WHERE organization_id = OLD.organization_id AND days <= 0;
    INSERT INTO ledger_books_totals VALUES (NEW.organization_id, NEW.debit_sen, NEW.voidable_sen, 1)
    ON CONFLICT (organization_id) DO UPDATE SET debit_sen = debit_sen + excluded.debit_sen,
        voidable_sen = voidable_sen + excluded.voidable_sen, days = days + 1;
END;
)" + LEDGER_ROLLUPS_CHANGED;

// How many invoices and how many bills each organization holds, kept by
// triggers on the two tables in the writing transaction (whatever writes a
// document: the document path, a restore, a deletion), so the list's header
// and the next number read one row instead of counting the organization's
// documents. A row always equals the count of its table's rows of its
// organization and goes with the last of them (a deleted organization leaves
// none); `kind` is the table's name.
const std::string DOCUMENT_COUNTS = R"(
CREATE TABLE IF NOT EXISTS document_counts (
    organization_id TEXT NOT NULL,
    kind TEXT NOT NULL,
    documents INTEGER NOT NULL,
    PRIMARY KEY (organization_id, kind)
) WITHOUT ROWID;
)";

// One document table's counts, of every organization or of those `where` keeps.
std::string documents_counted(const std::string& table, const std::string& where = "") {
  return "INSERT INTO document_counts SELECT organization_id, '" + table + "', COUNT(*) FROM " + table + where +
         " GROUP BY 1;";
}

// The counting triggers of one document table.
std::string document_count_triggers(const std::string& table) {
  const std::string add = "INSERT INTO document_counts VALUES (NEW.organization_id, '" + table +
                          "', 1) ON CONFLICT (organization_id, kind) DO UPDATE SET documents = documents + 1;";
  const std::string mine = " WHERE organization_id = OLD.organization_id AND kind = '" + table + "'";
  const std::string take = "UPDATE document_counts SET documents = documents - 1" + mine +
                           "; DELETE FROM document_counts" + mine + " AND documents <= 0;";
  return "CREATE TRIGGER IF NOT EXISTS document_count_" + table + "_added AFTER INSERT ON " + table + " BEGIN " + add +
         " END;" + "CREATE TRIGGER IF NOT EXISTS document_count_" + table + "_removed AFTER DELETE ON " + table +
         " BEGIN " + take + " END;" + "CREATE TRIGGER IF NOT EXISTS document_count_" + table +
         "_moved AFTER UPDATE OF organization_id ON " + table +
         " WHEN OLD.organization_id IS NOT NEW.organization_id BEGIN " + take + add + " END;";
}

// What each contact still has open in each organization: the receivable of
// its invoices and the payable of its bills that are unpaid or partly paid,
// each document's total less the payments naming it, in whole sen (each
// amount rounded to the sen, then added as integers: nothing drifts). The
// contacts list reads one row per contact instead of every document. Derived
// and kept on this device only: triggers on the documents and their payments
// add a change in the writing transaction, whatever writes it (a command, an
// apply from another device, a restore, a deletion), each reading the rows as
// they stand after it, so they agree in any order. A row always equals a
// recount of its contact's open documents of its organization and goes with
// the last of them (`documents` counts them). Nothing writes these four tables
// with INSERT OR REPLACE, which takes the row it replaces without firing its
// delete trigger: a writer that needs one must take that row out first.
const std::string CONTACT_OPEN_SUMS = R"(
CREATE TABLE IF NOT EXISTS contact_open_sums (
    organization_id TEXT NOT NULL,
    contact_id TEXT NOT NULL,
    receivable_sen INTEGER NOT NULL,
    payable_sen INTEGER NOT NULL,
    documents INTEGER NOT NULL,
    PRIMARY KEY (organization_id, contact_id)
) WITHOUT ROWID;
)";

// How one kind of document enters `contact_open_sums`: what is open on `row`
// (NEW or OLD), how it adds in or takes out its contact's figure (`column`;
// `other` is the other kind's), and the triggers of its table and its payments.
struct OpenSumsKind {
  std::string table, payments, key, column, other;
};
const OpenSumsKind kOpenInvoices{"invoices", "invoice_payments", "invoice_id", "receivable_sen", "payable_sen"};
const OpenSumsKind kOpenBills{"bills", "bill_payments", "bill_id", "payable_sen", "receivable_sen"};

std::string sen_sql(const std::string& amount) { return "CAST(ROUND(" + amount + " * 100) AS INTEGER)"; }

std::string open_sen_of(const OpenSumsKind& k, const std::string& row) {
  return "(" + sen_sql(row + ".total_amount") + " - COALESCE((SELECT SUM(" + sen_sql("amount") + ") FROM " +
         k.payments + " WHERE " + k.key + " = " + row + ".id), 0))";
}

std::string open_status(const std::string& row) { return row + ".status IN ('unpaid', 'partial')"; }

std::string add_open(const OpenSumsKind& k, const std::string& row) {
  return "INSERT INTO contact_open_sums (organization_id, contact_id, " + k.column + ", " + k.other +
         ", documents) SELECT " + row + ".organization_id, " + row + ".contact_id, " + open_sen_of(k, row) +
         ", 0, 1 WHERE " + open_status(row) + " ON CONFLICT (organization_id, contact_id) DO UPDATE SET " + k.column +
         " = " + k.column + " + excluded." + k.column + ", documents = documents + 1;";
}

std::string take_open(const OpenSumsKind& k, const std::string& row) {
  const std::string mine =
      " WHERE organization_id = " + row + ".organization_id AND contact_id = " + row + ".contact_id";
  return "UPDATE contact_open_sums SET " + k.column + " = " + k.column + " - " + open_sen_of(k, row) +
         ", documents = documents - 1" + mine + " AND " + open_status(row) + "; DELETE FROM contact_open_sums" + mine +
         " AND documents <= 0;";
}

// A payment moves its document's contact by its amount while the document is open.
std::string pay_open(const OpenSumsKind& k, const std::string& row, const char* sign) {
  return "UPDATE contact_open_sums SET " + k.column + " = " + k.column + " " + sign + " " + sen_sql(row + ".amount") +
         " WHERE (organization_id, contact_id) IN (SELECT organization_id, contact_id FROM " + k.table +
         " d WHERE d.id = " + row + "." + k.key + " AND " + open_status("d") + ");";
}

std::string open_sums_triggers(const OpenSumsKind& k) {
  const std::string name = "contact_open_sums_" + k.table;
  return "CREATE TRIGGER " + name + "_added AFTER INSERT ON " + k.table + " BEGIN " + add_open(k, "NEW") + " END;" +
         "CREATE TRIGGER " + name + "_removed AFTER DELETE ON " + k.table + " BEGIN " + take_open(k, "OLD") + " END;" +
         "CREATE TRIGGER " + name +
         "_changed AFTER UPDATE OF id, organization_id, contact_id, status, total_amount ON " + k.table +
         " WHEN OLD.id IS NOT NEW.id OR OLD.organization_id IS NOT NEW.organization_id OR OLD.contact_id IS NOT "
         "NEW.contact_id OR OLD.status IS NOT NEW.status OR OLD.total_amount IS NOT NEW.total_amount BEGIN " +
         take_open(k, "OLD") + add_open(k, "NEW") + " END;" + "CREATE TRIGGER " + name + "_paid AFTER INSERT ON " +
         k.payments + " BEGIN " + pay_open(k, "NEW", "-") + " END;" + "CREATE TRIGGER " + name +
         "_unpaid AFTER DELETE ON " + k.payments + " BEGIN " + pay_open(k, "OLD", "+") + " END;" + "CREATE TRIGGER " +
         name + "_repaid AFTER UPDATE OF amount, " + k.key + " ON " + k.payments +
         " WHEN OLD.amount IS NOT NEW.amount OR OLD." + k.key + " IS NOT NEW." + k.key + " BEGIN " +
         pay_open(k, "OLD", "+") + pay_open(k, "NEW", "-") + " END;";
}

// Every contact's open figures counted from the documents, of every organization or of
// those `also` keeps (a condition on the document `d`).
std::string open_sums_counted(const std::string& also = "") {
  return "INSERT INTO contact_open_sums SELECT organization_id, contact_id, SUM(receivable), SUM(payable), COUNT(*) "
         "FROM (SELECT d.organization_id, d.contact_id, " +
         open_sen_of(kOpenInvoices, "d") + " AS receivable, 0 AS payable FROM invoices d WHERE " + open_status("d") +
         also + " UNION ALL SELECT d.organization_id, d.contact_id, 0, " + open_sen_of(kOpenBills, "d") +
         " FROM bills d WHERE " + open_status("d") + also + ") GROUP BY 1, 2;";
}

// The payment of a sample document written partly paid by the sample's entry `entry`,
// its amount the money that entry moved (see the step that uses it).
std::string sample_payment(const std::string& kind, const std::string& document, const std::string& entry) {
  const std::string table = kind + "s", payments = kind + "_payments";
  return "INSERT OR IGNORE INTO " + payments + " (id, " + kind +
         "_id, organization_id, amount, date, journal_entry_id, created_at) SELECT d.id || '-payment-1', d.id, "
         "d.organization_id, (SELECT SUM(debit_amount) FROM journal_lines WHERE journal_entry_id = e.id), e.date, "
         "e.id, e.date || 'T00:00:00+00:00' FROM " +
         table + " d JOIN journal_entries e ON e.id = '" + entry +
         "' AND e.organization_id = d.organization_id AND e.source_type = 'seed' WHERE d.id = '" + document +
         "' AND d.status = 'partial' AND NOT EXISTS (SELECT 1 FROM " + payments + " p WHERE p." + kind + "_id = d.id);";
}

const std::array<UpgradeStep, 39> kUpgradeSteps = {{
    {"SELECT category FROM bills LIMIT 0", "ALTER TABLE bills ADD COLUMN category TEXT NOT NULL DEFAULT 'expense';"},
    {nullptr, BILL_PAYMENTS_TABLE},
    {nullptr, INVOICE_PAYMENTS_TABLE},
    {nullptr, FIXED_ASSETS_TABLE + ASSET_DEPRECIATION_TABLE},
    {"SELECT selling_price FROM products LIMIT 0",
     "ALTER TABLE products ADD COLUMN selling_price REAL NOT NULL DEFAULT 0;"},
    {"SELECT category FROM products LIMIT 0", "ALTER TABLE products ADD COLUMN category TEXT;"},
    {"SELECT asset_type FROM fixed_assets LIMIT 0",
     "ALTER TABLE fixed_assets ADD COLUMN asset_type TEXT NOT NULL DEFAULT 'fixed';"},
    {"SELECT source_bill_id FROM fixed_assets LIMIT 0", "ALTER TABLE fixed_assets ADD COLUMN source_bill_id TEXT;"},
    {nullptr, SCHEDULED_TRANSACTIONS_TABLE},
    // The first report indexes, an entry's lines by entry and entries by
    // date, gave way to the covering indexes below, which begin with the same
    // columns (an entry's lines) or narrow by organization first (a period's
    // entries) and serve the same reads, while every posting and every
    // restored row paid for them. Files that have them lose them (run on every
    // open: a drop of what is gone does nothing).
    {nullptr,
     "DROP INDEX IF EXISTS idx_journal_lines_entry;"
     "DROP INDEX IF EXISTS idx_journal_entries_date;"},
    // Covering indexes for the ledger reads (built once: the probe compiles
    // only when the first of them exists). A period read walks an
    // organization's entries by date and each entry's lines without visiting
    // a table row; a per-account read (a ledger's opening balance, the
    // posting's negative-balance warning, the reconciliation summary) walks
    // one account's lines and subtracts those of the few unposted entries;
    // the newest entries come in date and number order; a document's entries
    // are found by their source id.
    {"SELECT 1 FROM journal_lines INDEXED BY idx_journal_lines_entry_sums LIMIT 0",
     "CREATE INDEX IF NOT EXISTS idx_journal_lines_entry_sums "
     "ON journal_lines(journal_entry_id, account_id, debit_amount, credit_amount);" +
         kLinesByAccount +
         "CREATE INDEX IF NOT EXISTS idx_journal_entries_org_date "
         "ON journal_entries(organization_id, date, entry_number, is_posted, source_type, id);"
         "CREATE INDEX IF NOT EXISTS idx_journal_entries_source ON journal_entries(source_id);" +
         kUnpostedEntries},
    // An index of posted entries in id order once served a merge of entries
    // and lines that no read makes any more: files that have it lose it.
    {nullptr, "DROP INDEX IF EXISTS idx_journal_entries_org_posted_id;"},
    // The day sums start empty with every date of the books listed as stale:
    // the first report reads them in from the lines.
    {"SELECT 1 FROM ledger_days_stale LIMIT 0",
     LEDGER_DAY_SUMS +
         "INSERT OR IGNORE INTO ledger_days_stale SELECT DISTINCT organization_id, date FROM journal_entries;"},
    // Day sums kept as real numbers, whose last digit depended on the order
    // the lines were added in, make way for whole sen: every date is listed
    // again and read in by each organization's first report.
    {"SELECT debit_sen FROM ledger_day_sums LIMIT 0",
     "DROP TABLE IF EXISTS ledger_day_sums;" + LEDGER_DAY_SUMS +
         "INSERT OR IGNORE INTO ledger_days_stale SELECT DISTINCT organization_id, date FROM journal_entries;"},
    // Every reference to an entry, a contact or a document has an index on
    // the referring column: deleting the referred row makes the database
    // look for rows still pointing at it, without one a scan of the whole
    // referring table per deleted row (an organization's deletion walked
    // every invoice once per journal entry). The documents' lists come in
    // the order of their own index (newest first, then by number or as
    // written), read without sorting.
    {"SELECT 1 FROM invoices INDEXED BY idx_invoices_org_created LIMIT 0",
     "CREATE INDEX IF NOT EXISTS idx_invoices_org_created "
     "ON invoices(organization_id, created_at DESC, invoice_number);"
     "CREATE INDEX IF NOT EXISTS idx_bills_org_created ON bills(organization_id, created_at DESC);"
     "CREATE INDEX IF NOT EXISTS idx_invoices_contact ON invoices(contact_id);"
     "CREATE INDEX IF NOT EXISTS idx_invoices_entry ON invoices(journal_entry_id);"
     "CREATE INDEX IF NOT EXISTS idx_invoice_lines_invoice ON invoice_lines(invoice_id);"
     "CREATE INDEX IF NOT EXISTS idx_invoice_payments_invoice ON invoice_payments(invoice_id);"
     "CREATE INDEX IF NOT EXISTS idx_invoice_payments_entry ON invoice_payments(journal_entry_id);"
     "CREATE INDEX IF NOT EXISTS idx_bills_contact ON bills(contact_id);"
     "CREATE INDEX IF NOT EXISTS idx_bills_entry ON bills(journal_entry_id);"
     "CREATE INDEX IF NOT EXISTS idx_bill_lines_bill ON bill_lines(bill_id);"
     "CREATE INDEX IF NOT EXISTS idx_bill_payments_bill ON bill_payments(bill_id);"
     "CREATE INDEX IF NOT EXISTS idx_bill_payments_entry ON bill_payments(journal_entry_id);"
     "CREATE INDEX IF NOT EXISTS idx_bank_transactions_account ON bank_transactions(bank_account_id);"
     "CREATE INDEX IF NOT EXISTS idx_bank_transactions_entry ON bank_transactions(reconciled_journal_entry_id);"
     "CREATE INDEX IF NOT EXISTS idx_asset_depreciation_asset ON asset_depreciation(asset_id);"
     "CREATE INDEX IF NOT EXISTS idx_asset_depreciation_entry ON asset_depreciation(journal_entry_id);"
     "CREATE INDEX IF NOT EXISTS idx_closing_periods_entry ON closing_periods(closing_journal_entry_id);"},
    // An organization's entries by date and description: the period check
    // finds entries of one date with one text (duplicates) next to each other
    // and reaches their lines without visiting a table row.
    {"SELECT 1 FROM journal_entries INDEXED BY idx_journal_entries_org_date_text LIMIT 0", kEntriesByDateAndText},
    // The period's entries carry their description too, so a ledger lists a
    // year's entries without visiting a table row per entry; it takes the
    // place of the same index without the description (run on every open:
    // both statements do nothing once done).
    {nullptr, kEntriesByDateDescribed + "DROP INDEX IF EXISTS idx_journal_entries_org_date;"},
    // A product's stock card finds the document lines naming the product;
    // without these it walked every journal entry of the file, newest first.
    // A bill is found by its number (the numbering rule of bills received
    // from another device asks for each one) as an invoice is by its unique
    // key; without the index each asked for every bill of the organization.
    {"SELECT 1 FROM bills INDEXED BY idx_bills_org_number LIMIT 0",
     "CREATE INDEX IF NOT EXISTS idx_invoice_lines_product ON invoice_lines(product_id);"
     "CREATE INDEX IF NOT EXISTS idx_bill_lines_product ON bill_lines(product_id);"
     "CREATE INDEX IF NOT EXISTS idx_bills_org_number ON bills(organization_id, bill_number);"},
    // The cash flow's day rows start empty with every date of the books
    // listed as stale: the first report reads them in from the lines (the
    // day sums of those dates with them).
    {"SELECT 1 FROM ledger_day_cash_flow LIMIT 0",
     LEDGER_DAY_CASH_FLOW +
         "INSERT OR IGNORE INTO ledger_days_stale SELECT DISTINCT organization_id, date FROM journal_entries;"},
    // A voided entry keeps the source type it had, so what it belonged to is
    // still known once `source_type` reads 'voided'.
    {"SELECT voided_source_type FROM journal_entries LIMIT 0",
     "ALTER TABLE journal_entries ADD COLUMN voided_source_type TEXT;"},
    // The unit cost each product line of an invoice left the stock at, so a
    // voided invoice returns its goods at that cost. Lines written before it
    // have none, and return at the product's average cost of the moment.
    {"SELECT unit_cost FROM invoice_lines LIMIT 0", "ALTER TABLE invoice_lines ADD COLUMN unit_cost REAL;"},
    {nullptr, STOCK_COUNT_LINES_TABLE},
    {nullptr, SYNC_DELETIONS_TABLE},
    // A closed or reopened period travels to the other devices; the latest change wins.
    {"SELECT updated_at FROM closing_periods LIMIT 0",
     "ALTER TABLE closing_periods ADD COLUMN updated_at TEXT; "
     "UPDATE closing_periods SET updated_at = COALESCE(closed_at, '1970-01-01T00:00:00+00:00');"},
    // A restore that never finished left its report indexes set aside.
    {nullptr, kReportIndexes,
     "Pemulihan data sebelumnya tidak selesai: Brivel menyusun ulang indeks laporan. Pada pembukuan besar ini dapat "
     "memakan waktu beberapa menit; tunggu sampai selesai."},
    // The cash flow once counted Kas alone; it counts every cash account the
    // dashboard counts, moves between them netted away. The day rows of
    // every date are counted again by each organization's first report; the
    // table records which accounts the rule counts.
    {"SELECT 1 FROM cash_flow_rule LIMIT 0",
     "CREATE TABLE IF NOT EXISTS cash_flow_rule (cash_codes TEXT NOT NULL);"
     "INSERT INTO cash_flow_rule VALUES ('1-1%, 1-2%');"
     "INSERT OR IGNORE INTO ledger_days_stale SELECT DISTINCT organization_id, date FROM journal_entries;"},
    // The documents' counts start from the documents the file holds, in one
    // savepoint: a count is never made without its triggers.
    {"SELECT 1 FROM document_counts LIMIT 0", "SAVEPOINT document_counts;" + DOCUMENT_COUNTS +
                                                  document_count_triggers("invoices") +
                                                  document_count_triggers("bills") + documents_counted("invoices") +
                                                  documents_counted("bills") + "RELEASE document_counts;"},
    // The number an entry or a document was given by the device that wrote it: the
    // number it claims when two devices gave one number apart. Null reads as the number
    // it has (every row before the step, and every row never renumbered since). The
    // rows holding another number than their own are few, and found by their index.
    {"SELECT original_number FROM journal_entries LIMIT 0",
     "ALTER TABLE journal_entries ADD COLUMN original_number INTEGER;"},
    {"SELECT original_number FROM invoices LIMIT 0", "ALTER TABLE invoices ADD COLUMN original_number TEXT;"},
    {"SELECT original_number FROM bills LIMIT 0", "ALTER TABLE bills ADD COLUMN original_number TEXT;"},
    {nullptr,
     "CREATE INDEX IF NOT EXISTS idx_journal_entries_renumbered ON journal_entries(organization_id) "
     "WHERE original_number IS NOT NULL AND original_number <> entry_number;"
     "CREATE INDEX IF NOT EXISTS idx_invoices_renumbered ON invoices(organization_id) "
     "WHERE original_number IS NOT NULL AND original_number <> invoice_number;"
     "CREATE INDEX IF NOT EXISTS idx_bills_renumbered ON bills(organization_id) "
     "WHERE original_number IS NOT NULL AND original_number <> bill_number;"},
    // A statement line is matched and unmatched on any device: its own time of change
    // decides which version stands. Lines from before it count as changed when imported.
    {"SELECT updated_at FROM bank_transactions LIMIT 0",
     "ALTER TABLE bank_transactions ADD COLUMN updated_at TEXT; "
     "UPDATE bank_transactions SET updated_at = created_at;"},
    // The sample company's documents partly paid by its own entries were written
    // "partial" with no payment, and a device the sample reached derived them unpaid:
    // such a document untouched since (no payment of its own) gets the payment its entry
    // made, as the sample writes it now; the sample's statement lines written without a
    // time of change count as changed when written. Runs on every open; finds nothing
    // once done.
    {nullptr, sample_payment("invoice", "seed-inv-01", "seed-je-10") +
                  sample_payment("bill", "seed-bill-02", "seed-je-11") +
                  "UPDATE bank_transactions SET updated_at = created_at WHERE updated_at IS NULL;"},
    // Accounts merged here (see ACCOUNT_MERGES_TABLE); a file before it merged none.
    {nullptr, ACCOUNT_MERGES_TABLE},
    // Removals remembered before they were timed hold for good (see SYNC_DELETIONS_TABLE).
    {"SELECT removed_at FROM sync_deletions LIMIT 0", "ALTER TABLE sync_deletions ADD COLUMN removed_at TEXT;"},
    // A document of Rp 0 has nothing to collect and is settled as it is
    // written; invoices stored unpaid before that read paid (run on every
    // open: it finds nothing once done, and mends rows older devices send).
    {nullptr,
     "UPDATE invoices SET status = 'paid' WHERE status = 'unpaid' AND ROUND(total_amount * 100) = 0;"
     "UPDATE bills SET status = 'paid' WHERE status = 'unpaid' AND ROUND(total_amount * 100) = 0;"},
    // A month's documents (the closing checklist's counts) are found by their date
    // within the organization, not among all of its documents.
    {nullptr,
     "CREATE INDEX IF NOT EXISTS idx_invoices_org_date ON invoices(organization_id, date);"
     "CREATE INDEX IF NOT EXISTS idx_bills_org_date ON bills(organization_id, date);"},
    // The expenses list reads the posted expense entries alone, in its order, not every
    // entry of the organization.
    {nullptr,
     "CREATE INDEX IF NOT EXISTS idx_journal_entries_expenses ON journal_entries(organization_id, date, "
     "entry_number) WHERE source_type = 'expense' AND is_posted = 1;",
     "Brivel menyiapkan indeks daftar biaya. Pada pembukuan besar ini dapat memakan waktu sebentar; tunggu sampai "
     "selesai."},
    // The closing checklist asks, per asset bill of the month, for the asset made from it:
    // found by its bill, not among every asset.
    {nullptr, "CREATE INDEX IF NOT EXISTS idx_fixed_assets_source_bill ON fixed_assets(source_bill_id);"},
}};

// A document's status may read 'void' (its entry was voided). SQLite cannot
// change a CHECK constraint in place: a table whose constraint leaves 'void'
// out is copied into one made by its own statement with only that constraint
// widened (its columns keep their order), under the same name, with its
// indexes and triggers made again. Foreign keys are off while the old table
// is dropped (its lines and payments point at its rows, which come back with
// the same ids), and the copy is one transaction.
void allow_void_status(Connection& conn, const std::string& table) {
  static const std::string kNarrow = "CHECK(status IN ('unpaid','partial','paid'))";
  static const std::string kWide = "CHECK(status IN ('unpaid','partial','paid','void'))";
  const std::optional<std::string> sql =
      conn.query_text("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1", table);
  if (!sql) return;
  const size_t check = sql->find(kNarrow);
  const size_t open = sql->find('(');
  if (check == std::string::npos || open == std::string::npos) return;
  const std::string rebuilt = table + "_with_void";
  std::string create = *sql;
  create.replace(check, kNarrow.size(), kWide);
  create.replace(0, open, "CREATE TABLE " + rebuilt + " ");
  std::string column_list;
  {
    Statement st = conn.query("SELECT name FROM pragma_table_info(?1) ORDER BY cid", table);
    while (st.step()) column_list += (column_list.empty() ? "\"" : ", \"") + st.text(0) + "\"";
  }
  const std::vector<SchemaObject> attached =
      schema_objects(conn, "SELECT type, name, sql FROM sqlite_master WHERE tbl_name = '" + table +
                               "' AND type IN ('index', 'trigger') AND sql IS NOT NULL ORDER BY name");
  const bool foreign_keys = conn.query_integer("PRAGMA foreign_keys").value_or(0) != 0;
  conn.exec("PRAGMA foreign_keys=OFF;");
  try {
    conn.exec("BEGIN;");
    conn.exec(create);
    conn.exec("INSERT INTO " + rebuilt + " (" + column_list + ") SELECT " + column_list + " FROM " + table + ";");
    conn.exec("DROP TABLE " + table + ";");
    conn.exec("ALTER TABLE " + rebuilt + " RENAME TO " + table + ";");
    create_schema_objects(conn, attached);
    conn.exec("COMMIT;");
  } catch (...) {
    try {
      conn.exec("ROLLBACK;");
    } catch (const Error&) {
    }
    if (foreign_keys) conn.exec("PRAGMA foreign_keys=ON;");
    throw;
  }
  if (foreign_keys) conn.exec("PRAGMA foreign_keys=ON;");
}

struct BackfillAccount {
  const char* code;
  const char* name;
  const char* type;
};

// Accounts that inventory and asset features look up by code; every
// organization must have them even if its books predate those features.
const std::array<BackfillAccount, 3> kBackfillAccounts = {{
    {"1-4000", "Persediaan", "asset"},
    {"1-6000", "Aset Hak Guna", "asset"},
    {"1-7000", "Aset Tetap", "asset"},
}};

bool compiles(Connection& conn, const char* sql) {
  try {
    conn.prepare(sql);
    return true;
  } catch (const Error&) {
    return false;
  }
}

void backfill_accounts(Connection& conn) {
  std::vector<std::string> organization_ids;
  {
    Statement st = conn.prepare("SELECT id FROM organizations");
    try {
      while (st.step()) {
        if (!st.is_null(0)) organization_ids.push_back(st.text(0));
      }
    } catch (const Error&) {
      // A stepping error ends the list; what was read is still served.
    }
  }
  for (const std::string& org : organization_ids) {
    const std::string now = clock::now_rfc3339();
    for (const BackfillAccount& account : kBackfillAccounts) {
      int64_t count = 0;
      try {
        count = conn.query_integer("SELECT COUNT(*) FROM accounts WHERE organization_id = ?1 AND code = ?2", org,
                                   account.code)
                    .value_or(0);
      } catch (const Error&) {
        count = 0;
      }
      if (count > 0) continue;
      conn.execute(
          "INSERT INTO accounts (id, organization_id, code, name, account_type, parent_id, is_active, created_at, "
          "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, NULL, 1, ?6, ?7)",
          ids::new_uuid(), org, account.code, account.name, account.type, now, now);
    }
  }
}

// ---- amounts to the sen ----
//
// Files written before every amount was held to the sen carry lines typed or
// computed with fractions of a sen, entries that balanced only within a
// tolerance, and depreciation months of 1,285,714.2857...: read line by line
// in whole sen, such books stop balancing. This step brings them to the sen
// once: depreciation months first (each rounded, the asset's last posted
// month taking what brings the register's total to its total rounded, and
// both lines of that month's entry set to it, so the ledger equals the
// register), then every other entry's lines (each rounded, the rounding's
// difference on the entry's largest line, as entries from older devices are
// brought when they arrive), then the documents' lines, totals and payments.
// It runs once: the `amounts_in_sen` row records it and how many journal
// lines it moved. Nothing else changes.

const char* const kAmountsInSen =
    "CREATE TABLE amounts_in_sen (lines_moved INTEGER NOT NULL, documents_moved INTEGER NOT NULL, "
    "upgraded_at TEXT NOT NULL);";

// Sets an entry's lines to `amounts` (in the entry's line order); gives the
// number of lines that changed.
int set_lines(Connection& conn, const std::vector<std::string>& ids, const std::vector<money::SenLine>& before,
              const std::vector<money::SenLine>& after) {
  int moved = 0;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (before[i].debit == after[i].debit && before[i].credit == after[i].credit) continue;
    conn.execute("UPDATE journal_lines SET debit_amount = ?1, credit_amount = ?2 WHERE id = ?3", after[i].debit,
                 after[i].credit, ids[i]);
    ++moved;
  }
  return moved;
}

struct EntryLines {
  std::vector<std::string> ids;
  std::vector<money::SenLine> amounts;
};

EntryLines lines_of(Connection& conn, const std::string& entry_id) {
  EntryLines out;
  Statement st = conn.query(
      "SELECT id, debit_amount, credit_amount FROM journal_lines WHERE journal_entry_id = ?1 ORDER BY rowid", entry_id);
  while (st.step()) {
    out.ids.push_back(st.text(0));
    out.amounts.push_back({st.real(1), st.real(2)});
  }
  return out;
}

// The depreciation months of every asset to the sen, and their entries with
// them. Gives the lines moved.
int64_t depreciation_to_sen(Connection& conn) {
  std::vector<std::string> assets;
  {
    Statement st = conn.query("SELECT DISTINCT asset_id FROM asset_depreciation");
    while (st.step()) assets.push_back(st.text(0));
  }
  int64_t moved = 0;
  for (const std::string& asset : assets) {
    struct Month {
      std::string id;
      std::optional<std::string> entry;  // still standing (not voided)
      double amount;
      int64_t sen;
    };
    std::vector<Month> months;
    {
      Statement st = conn.query(
          "SELECT ad.id, ad.journal_entry_id, ad.amount, je.source_type FROM asset_depreciation ad "
          "LEFT JOIN journal_entries je ON je.id = ad.journal_entry_id WHERE ad.asset_id = ?1 "
          "ORDER BY ad.period_date, ad.rowid",
          asset);
      while (st.step()) {
        const auto type = st.opt_text(3);
        const bool standing =
            type == std::optional<std::string>("depreciation") || type == std::optional<std::string>("amortization");
        months.push_back(
            {st.text(0), standing ? st.opt_text(1) : std::nullopt, st.real(2), money::round_sen(st.real(2))});
      }
    }
    double raw_total = 0;
    int64_t rounded_total = 0;
    for (const Month& m : months) {
      raw_total += m.amount;
      rounded_total += m.sen;
    }
    for (auto it = months.rbegin(); it != months.rend(); ++it) {
      if (!it->entry) continue;
      const int64_t sen = it->sen + money::round_sen(raw_total) - rounded_total;
      if (sen >= 0) it->sen = sen;
      break;
    }
    for (const Month& m : months) {
      const double amount = money::rupiah(m.sen);
      if (amount != m.amount) conn.execute("UPDATE asset_depreciation SET amount = ?1 WHERE id = ?2", amount, m.id);
      if (!m.entry) continue;
      const EntryLines lines = lines_of(conn, *m.entry);
      // A month's entry is its two lines, expense and accumulated (or
      // right-of-use): both carry the month's amount.
      if (lines.ids.size() != 2) continue;
      std::vector<money::SenLine> after = lines.amounts;
      for (money::SenLine& l : after) {
        if (l.debit > 0) l.debit = amount;
        else l.credit = amount;
      }
      moved += set_lines(conn, lines.ids, lines.amounts, after);
    }
  }
  return moved;
}

// Every entry whose lines are not whole sen or do not balance in sen. Gives
// the lines moved.
int64_t entries_to_sen(Connection& conn) {
  std::vector<std::string> entries;
  {
    Statement st = conn.query(
        "SELECT journal_entry_id FROM journal_lines WHERE debit_amount != ROUND(debit_amount, 2) "
        "OR credit_amount != ROUND(credit_amount, 2) "
        "UNION SELECT journal_entry_id FROM journal_lines GROUP BY journal_entry_id "
        "HAVING SUM(CAST(ROUND(debit_amount * 100) AS INTEGER)) != SUM(CAST(ROUND(credit_amount * 100) AS INTEGER))");
    while (st.step()) entries.push_back(st.text(0));
  }
  int64_t moved = 0;
  for (const std::string& entry : entries) {
    const EntryLines lines = lines_of(conn, entry);
    std::vector<money::SenLine> after = lines.amounts;
    // Lines further apart than rounding explains were never this program's
    // to balance: they stay as they are.
    if (!money::to_whole_sen(after)) continue;
    moved += set_lines(conn, lines.ids, lines.amounts, after);
  }
  return moved;
}

// The documents' lines, totals and payments to the sen: each line rounded
// and the rounding's difference on the largest line, so the lines add up to
// the total rounded, which is what the document's entry now carries. Gives
// the documents changed, and adds the journal lines it moved to `lines_moved`.
int64_t documents_to_sen(Connection& conn, const char* table, const char* lines_table, const char* payments_table,
                         const char* key, int64_t& lines_moved) {
  const std::string k(key);
  std::vector<std::pair<std::string, double>> documents;
  {
    Statement st = conn.query(std::string("SELECT id, total_amount FROM ") + table +
                              " d WHERE total_amount != ROUND(total_amount, 2) OR EXISTS (SELECT 1 FROM " +
                              lines_table + " l WHERE l." + k + " = d.id AND l.amount != ROUND(l.amount, 2))");
    while (st.step()) documents.emplace_back(st.text(0), st.real(1));
  }
  for (const auto& [id, total] : documents) {
    const int64_t total_sen = money::round_sen(total);
    conn.execute(std::string("UPDATE ") + table + " SET total_amount = ?1 WHERE id = ?2", money::rupiah(total_sen), id);
    std::vector<std::pair<std::string, int64_t>> lines;
    {
      Statement st =
          conn.query(std::string("SELECT id, amount FROM ") + lines_table + " WHERE " + k + " = ?1 ORDER BY rowid", id);
      while (st.step()) lines.emplace_back(st.text(0), money::round_sen(st.real(1)));
    }
    int64_t sum = 0;
    size_t largest = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      sum += lines[i].second;
      if (std::llabs(lines[i].second) > std::llabs(lines[largest].second)) largest = i;
    }
    // Only a rounding difference is moved (at most a sen a line).
    if (!lines.empty() && std::llabs(total_sen - sum) <= static_cast<int64_t>(lines.size()))
      lines[largest].second += total_sen - sum;
    for (const auto& [line_id, sen] : lines)
      conn.execute(std::string("UPDATE ") + lines_table + " SET amount = ?1 WHERE id = ?2", money::rupiah(sen),
                   line_id);
  }
  // Payments to the sen in their order, each the step of the running total
  // rounded, so the payments of a document add up to what was paid rounded
  // (a document paid in full to its total, nothing remaining), and each
  // payment's entry (its cash line and the document's account) carries the
  // payment as recorded.
  std::vector<std::string> paid_documents;
  {
    Statement st = conn.query(std::string("SELECT DISTINCT ") + k + " FROM " + payments_table +
                              " WHERE amount != ROUND(amount, 2)");
    while (st.step()) paid_documents.push_back(st.text(0));
  }
  for (const std::string& document : paid_documents) {
    struct Payment {
      std::string id;
      double amount;
      std::optional<std::string> entry;
      int64_t sen = 0;
    };
    std::vector<Payment> payments;
    {
      Statement st = conn.query(std::string("SELECT id, amount, journal_entry_id FROM ") + payments_table + " WHERE " +
                                    k + " = ?1 ORDER BY date, rowid",
                                document);
      while (st.step()) payments.push_back({st.text(0), st.real(1), st.opt_text(2)});
    }
    double running = 0;
    int64_t before = 0;
    for (Payment& p : payments) {
      running += p.amount;
      const int64_t now = money::round_sen(running);
      p.sen = now - before;
      before = now;
    }
    const auto document_row = conn.query_text(std::string("SELECT status FROM ") + table + " WHERE id = ?1", document);
    const int64_t total_sen = money::round_sen(
        conn.query_real(std::string("SELECT total_amount FROM ") + table + " WHERE id = ?1", document).value_or(0));
    if (!payments.empty() && document_row == std::optional<std::string>("paid") &&
        std::llabs(total_sen - before) <= static_cast<int64_t>(payments.size()))
      payments.back().sen += total_sen - before;
    for (const Payment& p : payments) {
      const double amount = money::rupiah(p.sen);
      if (amount != p.amount)
        conn.execute(std::string("UPDATE ") + payments_table + " SET amount = ?1 WHERE id = ?2", amount, p.id);
      if (!p.entry) continue;
      const EntryLines lines = lines_of(conn, *p.entry);
      if (lines.ids.size() != 2) continue;
      std::vector<money::SenLine> after = lines.amounts;
      bool near = true;
      for (money::SenLine& l : after) {
        double& side = l.debit > 0 ? l.debit : l.credit;
        near = near && std::llabs(money::round_sen(side) - p.sen) <= static_cast<int64_t>(payments.size());
        side = amount;
      }
      if (near) lines_moved += set_lines(conn, lines.ids, lines.amounts, after);
    }
  }
  return static_cast<int64_t>(documents.size());
}

// Each annual closing entry written from balances with fractions of a sen:
// once the year's lines are whole sen, its line on each revenue and expense
// account is set to what empties the account over the year (when it is off
// by no more than rounding explains) and its one other line (retained
// earnings) takes the difference, so the closed year shows no earnings.
// Gives the lines moved.
int64_t closings_to_sen(Connection& conn) {
  struct Closing {
    std::string organization_id, start, end, entry;
  };
  std::vector<Closing> closings;
  {
    Statement st = conn.query(
        "SELECT cp.organization_id, cp.start_date, cp.end_date, cp.closing_journal_entry_id FROM closing_periods cp "
        "JOIN journal_entries je ON je.id = cp.closing_journal_entry_id "
        "WHERE cp.period_type = 'annual' AND je.source_type = 'closing' AND je.is_posted = 1");
    while (st.step()) closings.push_back({st.text(0), st.text(1), st.text(2), st.text(3)});
  }
  int64_t moved = 0;
  for (const Closing& c : closings) {
    struct Line {
      std::string id, account;
      bool result;  // on a revenue or expense account
      int64_t debit, credit;
    };
    std::vector<Line> lines;
    {
      Statement st = conn.query(
          "SELECT jl.id, jl.account_id, a.account_type IN ('revenue', 'expense'), "
          "CAST(ROUND(jl.debit_amount * 100) AS INTEGER), CAST(ROUND(jl.credit_amount * 100) AS INTEGER) "
          "FROM journal_lines jl LEFT JOIN accounts a ON a.id = jl.account_id WHERE jl.journal_entry_id = ?1 "
          "ORDER BY jl.rowid",
          c.entry);
      while (st.step()) lines.push_back({st.text(0), st.text(1), st.integer(2) != 0, st.integer(3), st.integer(4)});
    }
    const auto others = std::count_if(lines.begin(), lines.end(), [](const Line& l) { return !l.result; });
    if (others != 1) continue;
    int64_t net = 0;  // debits minus credits of the entry
    for (Line& l : lines) {
      if (!l.result) continue;
      int64_t year_lines = 0;
      int64_t year = 0;  // the account's debits minus credits over the year, the closing apart
      {
        Statement st = conn.query(
            "SELECT COUNT(*), COALESCE(SUM(CAST(ROUND(jl.debit_amount * 100) AS INTEGER) - "
            "CAST(ROUND(jl.credit_amount * 100) AS INTEGER)), 0) FROM journal_lines jl "
            "JOIN journal_entries je ON je.id = jl.journal_entry_id WHERE jl.account_id = ?1 "
            "AND je.organization_id = ?2 AND je.is_posted = 1 AND COALESCE(je.source_type, '') != 'closing' "
            "AND je.date >= ?3 AND je.date <= ?4",
            l.account, c.organization_id, c.start, c.end);
        if (st.step()) {
          year_lines = st.integer(0);
          year = st.integer(1);
        }
      }
      const int64_t debit = year < 0 ? -year : 0, credit = year > 0 ? year : 0;
      if (std::llabs((debit - credit) - (l.debit - l.credit)) <= year_lines + 1) {
        l.debit = debit;
        l.credit = credit;
      }
      net += l.debit - l.credit;
    }
    for (Line& l : lines) {
      if (l.result) continue;
      l.debit = net < 0 ? -net : 0;
      l.credit = net > 0 ? net : 0;
    }
    for (const Line& l : lines) {
      if (conn.execute(
              "UPDATE journal_lines SET debit_amount = ?1, credit_amount = ?2 WHERE id = ?3 AND "
              "(CAST(ROUND(debit_amount * 100) AS INTEGER) != ?4 OR CAST(ROUND(credit_amount * 100) AS INTEGER) != ?5)",
              money::rupiah(l.debit), money::rupiah(l.credit), l.id, l.debit, l.credit) > 0)
        ++moved;
    }
  }
  return moved;
}

void amounts_to_sen(Connection& conn) {
  if (compiles(conn, "SELECT 1 FROM amounts_in_sen LIMIT 0")) return;
  Transaction tx(conn);
  int64_t lines = depreciation_to_sen(conn);
  lines += entries_to_sen(conn);
  int64_t documents = documents_to_sen(conn, "invoices", "invoice_lines", "invoice_payments", "invoice_id", lines);
  documents += documents_to_sen(conn, "bills", "bill_lines", "bill_payments", "bill_id", lines);
  // After the documents: a payment's entry may have been set to its payment.
  lines += closings_to_sen(conn);
  conn.exec(kAmountsInSen);
  conn.execute("INSERT INTO amounts_in_sen (lines_moved, documents_moved, upgraded_at) VALUES (?1, ?2, ?3)", lines,
               documents, clock::now_rfc3339());
  tx.commit();
}

// Every product with figures but no stock move gets its opening move: its
// quantity at its average cost, dated and timed as the product was made, under an
// id derived from the product's (the same on every device).
void open_products_without_moves(Connection& conn) {
  auto st = conn.query(
      "SELECT id, organization_id, quantity_on_hand, average_cost, created_at FROM products p "
      "WHERE (quantity_on_hand != 0 OR average_cost != 0) "
      "AND NOT EXISTS (SELECT 1 FROM stock_moves m WHERE m.product_id = p.id)");
  while (st.step()) {
    const double quantity = st.real(2), average = st.real(3);
    const std::string created_at = st.text(4);
    conn.execute(
        "INSERT OR IGNORE INTO stock_moves (id, organization_id, product_id, date, quantity, value, unit_cost, "
        "source_type, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'opening', ?8, ?8)",
        ids::derived_uuid("stock-opening:" + st.text(0)), st.text(1), st.text(0), created_at.substr(0, 10), quantity,
        money::rupiah(money::product_sen(quantity, average)), average, created_at);
  }
}

// Books written before stock moves were kept: every product with stock or a
// cost gets one opening move holding its quantity and its value (quantity ×
// average cost, to the sen, as the product page showed it), so the file opens
// with the figures it had and later movements add to them. The opening move's
// id comes from the product's, the same on every device. Runs once: the table
// is made here.
void stock_moves_from_products(Connection& conn) {
  if (compiles(conn, "SELECT 1 FROM stock_moves LIMIT 0")) return;
  Transaction tx(conn);
  conn.exec(STOCK_MOVES_TABLE);
  open_products_without_moves(conn);
  tx.commit();
}

// An older device's product row states the stock it stood at there (see
// products::stock_stated): such a move keeps the figures stated, from which its
// difference is derived. Moves written before have none.
void stock_moves_stated(Connection& conn) {
  if (compiles(conn, "SELECT stated_quantity FROM stock_moves LIMIT 0")) return;
  Transaction tx(conn);
  conn.exec(
      "ALTER TABLE stock_moves ADD COLUMN stated_quantity REAL; ALTER TABLE stock_moves ADD COLUMN stated_value "
      "REAL;" +
      STATED_MOVES_INDEX);
  tx.commit();
}

// Stock moves travel (they are facts; a product's figures are derived from them on
// every device): every product without moves gets its opening move from its row as
// above (a product another device sent before moves travelled), every product is
// marked as holding its stock in its moves alone, and every move already written is
// queued for the other devices once (none has travelled yet; the outbox exists by
// now). Runs once: the column is made here.
void stock_moves_travel(Connection& conn) {
  if (compiles(conn, "SELECT stock_from_moves FROM products LIMIT 0")) return;
  Transaction tx(conn);
  // The rows' changes here are no edits to send: only the moves go, queued below.
  sync_outbox::begin_applying(conn);
  conn.exec("ALTER TABLE products ADD COLUMN stock_from_moves INTEGER NOT NULL DEFAULT 0;");
  open_products_without_moves(conn);
  conn.exec(
      "UPDATE products SET stock_from_moves = 1; DELETE FROM sync_applying; "
      "INSERT INTO sync_outbox (entity_type, entity_id, organization_id, action) "
      "SELECT 'stock_move', id, organization_id, 'write' FROM stock_moves m WHERE NOT EXISTS "
      "(SELECT 1 FROM sync_outbox o WHERE o.entity_type = 'stock_move' AND o.entity_id = m.id) ORDER BY rowid;");
  tx.commit();
}

// Quantities to the thousandth: files written before quantities were held in
// whole thousandths carry sums such as 0.9999999999999999 and typed fractions
// finer than a thousandth. This step rounds every stored quantity (moves,
// products without moves, document lines, count lines) to the nearest
// thousandth once, then sets every product's figures from its moves again
// (an average the older derivation left below zero reads 0 from here on). Each
// device runs it on its own books: nothing is queued for the others. It runs
// once: the `quantities_in_thousandths` row records it and how many rows moved.
void quantities_to_thousandths(Connection& conn) {
  if (compiles(conn, "SELECT 1 FROM quantities_in_thousandths LIMIT 0")) return;
  Transaction tx(conn);
  sync_outbox::begin_applying(conn);
  int64_t moved = 0;
  const std::pair<const char*, const char*> columns[] = {{"stock_moves", "quantity"},
                                                         {"products", "quantity_on_hand"},
                                                         {"invoice_lines", "quantity"},
                                                         {"bill_lines", "quantity"},
                                                         {"stock_count_lines", "quantity_change"}};
  for (const auto& [table, column] : columns) {
    // A value ROUND leaves alone is already a whole thousandth.
    std::vector<std::pair<int64_t, double>> rows;
    auto st = conn.query(std::string("SELECT rowid, ") + column + " FROM " + table + " WHERE " + column + " <> ROUND(" +
                         column + ", 3)");
    while (st.step()) rows.emplace_back(st.integer(0), st.real(1));
    for (const auto& [rowid, value] : rows)
      conn.execute(std::string("UPDATE ") + table + " SET " + column + " = ?1 WHERE rowid = ?2",
                   quantity::units(quantity::milli_of(value)), rowid);
    moved += static_cast<int64_t>(rows.size());
  }
  // The figures of products with moves, as their derivation gives them while
  // stock is held (value / quantity); without stock a product keeps its last
  // average, none below zero. The next move of each derives them in full.
  conn.exec(
      "UPDATE products AS p SET quantity_on_hand = s.q, "
      "average_cost = CASE WHEN s.q > 0 THEN MAX(s.v, 0) / s.q ELSE MAX(p.average_cost, 0) END "
      "FROM (SELECT product_id, ROUND(TOTAL(quantity), 3) AS q, ROUND(TOTAL(value), 2) AS v FROM stock_moves "
      "GROUP BY product_id) AS s WHERE s.product_id = p.id;");
  conn.exec("CREATE TABLE quantities_in_thousandths (rows_moved INTEGER NOT NULL, upgraded_at TEXT NOT NULL);");
  sync_outbox::end_applying(conn);
  conn.execute("INSERT INTO quantities_in_thousandths (rows_moved, upgraded_at) VALUES (?1, ?2)", moved,
               clock::now_rfc3339());
  tx.commit();
}

// One pending change per row in the outbox: an outbox of a file from before it, which
// named a row once per run of writes, keeps each row's last change only, carrying the
// row's last void or removal and its organization, so older books' pending changes still
// go and what was taken but not acknowledged is sent again at its last place. Then the
// outbox keeps that form by itself (see sync_outbox::keep_one_change_per_row). Runs once:
// its trigger marks it.
void outbox_one_change_per_row(Connection& conn) {
  if (conn.query_integer("SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = 'sync_one_pending_change'"))
    return;
  Transaction tx(conn);
  conn.exec(
      "CREATE TEMP TABLE outbox_last AS SELECT MAX(seq) AS seq, MAX(CASE WHEN action <> 'write' THEN seq END) "
      "AS acted, MAX(organization_id) AS organization_id FROM sync_outbox GROUP BY entity_type, entity_id;"
      "UPDATE sync_outbox SET action = COALESCE((SELECT o.action FROM sync_outbox o WHERE o.seq = l.acted), "
      "sync_outbox.action), organization_id = COALESCE(sync_outbox.organization_id, l.organization_id) "
      "FROM outbox_last l WHERE l.seq = sync_outbox.seq;"
      "DELETE FROM sync_outbox WHERE seq NOT IN (SELECT seq FROM outbox_last);"
      "DROP TABLE outbox_last;");
  sync_outbox::keep_one_change_per_row(conn);
  tx.commit();
}

// The rolled-up totals and their triggers, made where they are missing. A
// file without them (from before them, or whose day sums were made again
// without their triggers) has its year rows summed from the day sums, and
// every date listed stale so the next read counts each date's totals in.
void keep_ledger_rollups(Connection& conn) {
  const int64_t triggers =
      conn.query_integer(
              "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name IN "
              "('ledger_rollup_day_sum_added', 'ledger_rollup_day_sum_removed', 'ledger_rollup_day_sum_changed', "
              "'ledger_rollup_day_total_added', 'ledger_rollup_day_total_removed', 'ledger_rollup_day_total_changed', "
              "'ledger_rollup_day_sum_moved', 'ledger_rollup_day_total_moved')")
          .value_or(0);
  if (triggers == 8) return;
  static const std::string kOldChangeTriggers =
      "DROP TRIGGER IF EXISTS ledger_rollup_day_sum_changed; DROP TRIGGER IF EXISTS ledger_rollup_day_total_changed;";
  Transaction tx(conn);
  // A file whose rolled-up rows were kept by the triggers before a change in place had
  // its own: its rows stand, only the triggers of a change are made again.
  if (triggers == 6 && !conn.query_integer("SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name IN "
                                           "('ledger_rollup_day_sum_moved', 'ledger_rollup_day_total_moved')")) {
    conn.exec(kOldChangeTriggers + LEDGER_ROLLUPS);
    tx.commit();
    return;
  }
  conn.exec(kOldChangeTriggers + LEDGER_ROLLUPS +
            "DELETE FROM ledger_year_sums;"
            "INSERT INTO ledger_year_sums SELECT organization_id, substr(date, 1, 4), closing, account_id, "
            "SUM(debit_sen), SUM(credit_sen), COUNT(*) FROM ledger_day_sums GROUP BY 1, 2, 3, 4;"
            "DELETE FROM ledger_day_totals; DELETE FROM ledger_books_totals;"
            "INSERT OR IGNORE INTO ledger_days_stale SELECT DISTINCT organization_id, date FROM journal_entries;");
  tx.commit();
}

// The search of the sales and purchase lists: a trigram index of every document's number
// and of every contact's name, so a search reads the documents whose number or contact
// holds the text instead of every document of the organization. The index only narrows
// the rows: the list still matches each of them as the plain scan does (see
// commands/trade/documents), so a search finds the same rows with or without it. A row of
// the index carries its source row's rowid (kept by VACUUM), written by triggers in the
// writing transaction whatever writes the source (a command, an apply, a restore, a
// deletion); a contact's new name is its documents' new search text at once, the documents
// themselves untouched. Derived and kept on this device only: nothing of it travels.
constexpr SearchedColumn kSearchedColumns[] = {
    {"invoices", "invoice_number", "invoice_number_search"},
    {"bills", "bill_number", "bill_number_search"},
    {"contacts", "name", "contact_name_search"},
};

// The index and its triggers (an insert replaces a row a copied table may have left
// under the same rowid), and the statement that fills it from the source.
std::string searched_column_sql(const SearchedColumn& c) {
  const std::string table = c.table, column = c.column, index = c.index;
  const std::string add =
      "INSERT OR REPLACE INTO " + index + " (rowid, " + column + ") VALUES (NEW.rowid, NEW." + column + ");";
  const std::string take = "DELETE FROM " + index + " WHERE rowid = OLD.rowid;";
  return "CREATE VIRTUAL TABLE IF NOT EXISTS " + index + " USING fts5(" + column + ", tokenize = 'trigram');" +
         "CREATE TRIGGER IF NOT EXISTS " + search_trigger_added(c) + " AFTER INSERT ON " + table + " BEGIN " + add +
         " END;" + "CREATE TRIGGER IF NOT EXISTS " + index + "_changed AFTER UPDATE OF " + column + " ON " + table +
         " BEGIN " + take + add + " END;" + "CREATE TRIGGER IF NOT EXISTS " + index + "_removed AFTER DELETE ON " +
         table + " BEGIN " + take + " END;" + "DELETE FROM " + index + ";" + "INSERT INTO " + index + " (rowid, " +
         column + ") SELECT rowid, " + column + " FROM " + table + ";";
}

// Makes and fills the search indexes where any part is missing (a file from before them),
// in one transaction. Made after the documents' tables may have been copied for the void
// status: the copy gives their rows new rowids.
void keep_document_search(Connection& conn) {
  bool whole = true;
  for (const SearchedColumn& c : kSearchedColumns) {
    whole = whole && compiles(conn, (std::string("SELECT 1 FROM ") + c.index + " LIMIT 0").c_str());
    for (const char* t : {"_added", "_changed", "_removed"})
      whole = whole && conn.query_integer("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = ?1",
                                          std::string(c.index) + t)
                               .value_or(0) == 1;
  }
  if (whole) return;
  std::string sql;
  for (const SearchedColumn& c : kSearchedColumns) sql += searched_column_sql(c);
  Transaction tx(conn);
  conn.exec(sql);
  tx.commit();
}

// The contacts' open figures and their triggers, made where any is missing (a
// file from before them): every trigger made again and every row counted from
// the documents and payments the file holds, in one transaction. Made after the
// documents' tables may have been copied for the void status: a payment's
// trigger names its document's table, and the database refuses to rename a
// table into the place of one such a trigger names.
void keep_contact_open_sums(Connection& conn) {
  static const char* const kTriggers[] = {"added", "removed", "changed", "paid", "unpaid", "repaid"};
  std::vector<std::string> names;
  for (const OpenSumsKind* k : {&kOpenInvoices, &kOpenBills})
    for (const char* t : kTriggers) names.push_back("contact_open_sums_" + k->table + "_" + t);
  int64_t present = 0;
  for (const std::string& name : names)
    present +=
        conn.query_integer("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = ?1", name).value_or(0);
  if (present == static_cast<int64_t>(names.size()) && compiles(conn, "SELECT 1 FROM contact_open_sums LIMIT 0"))
    return;
  std::string drop;
  for (const std::string& name : names) drop += "DROP TRIGGER IF EXISTS " + name + ";";
  Transaction tx(conn);
  conn.exec(drop + CONTACT_OPEN_SUMS + open_sums_triggers(kOpenInvoices) + open_sums_triggers(kOpenBills) +
            "DELETE FROM contact_open_sums;" + open_sums_counted());
  tx.commit();
}

}  // namespace

const std::string kTables =
    ORGANIZATIONS_TABLE + ACCOUNTS_TABLE + CONTACTS_TABLE + JOURNAL_ENTRIES_TABLE + JOURNAL_LINES_TABLE +
    INVOICES_TABLE + INVOICE_LINES_TABLE + PRODUCTS_TABLE + CLOSING_PERIODS_TABLE + BILLS_TABLE + BILL_LINES_TABLE +
    BILL_PAYMENTS_TABLE + INVOICE_PAYMENTS_TABLE + FIXED_ASSETS_TABLE + ASSET_DEPRECIATION_TABLE + NOTIFICATIONS_TABLE +
    BANK_ACCOUNTS_TABLE + BANK_TRANSACTIONS_TABLE + TAX_PAYMENTS_TABLE + AUDIT_LOG_TABLE + SCHEDULED_TRANSACTIONS_TABLE;

void set_aside_report_indexes(Connection& conn) {
  conn.exec(
      "DROP INDEX IF EXISTS idx_journal_lines_account; DROP INDEX IF EXISTS idx_journal_entries_unposted; "
      "DROP INDEX IF EXISTS idx_journal_entries_org_date_text; "
      "DROP INDEX IF EXISTS idx_journal_entries_org_date_described;");
}

void make_report_indexes(Connection& conn) { conn.exec(kReportIndexes); }

std::span<const SearchedColumn> searched_columns() { return kSearchedColumns; }

std::vector<SchemaObject> document_figure_triggers(Connection& conn) {
  return schema_objects(conn,
                        "SELECT type, name, sql FROM sqlite_master WHERE type = 'trigger' AND (name LIKE "
                        "'document\\_count\\_%' ESCAPE '\\' OR name LIKE 'contact\\_open\\_sums\\_%' ESCAPE '\\') "
                        "ORDER BY name");
}

void count_document_figures(Connection& conn, const std::string& organization_id) {
  const std::string mine = " WHERE organization_id = ?1";
  conn.execute("DELETE FROM document_counts" + mine, organization_id);
  for (const char* table : {"invoices", "bills"}) conn.execute(documents_counted(table, mine), organization_id);
  conn.execute("DELETE FROM contact_open_sums" + mine, organization_id);
  conn.execute(open_sums_counted(" AND d.organization_id = ?1"), organization_id);
}

std::string search_trigger_added(const SearchedColumn& c) { return std::string(c.index) + "_added"; }

std::string search_rows_added(const SearchedColumn& c) {
  const std::string column = c.column;
  return "INSERT OR REPLACE INTO " + std::string(c.index) + " (rowid, " + column + ") SELECT rowid, " + column +
         " FROM " + c.table + " WHERE rowid IN (SELECT value FROM json_each(?1))";
}

namespace {

void (*g_slow_step_notice)(const std::string&) = nullptr;

// Whether `statement` makes an index the file lacks over books that hold
// entries: such a step reads a whole table.
bool makes_missing_index(Connection& conn, const std::string& statement) {
  static const std::string kMake = "CREATE INDEX IF NOT EXISTS ";
  if (!conn.query_integer("SELECT 1 FROM journal_entries LIMIT 1")) return false;
  for (size_t at = statement.find(kMake); at != std::string::npos; at = statement.find(kMake, at + 1)) {
    const size_t start = at + kMake.size();
    const std::string name = statement.substr(start, statement.find(' ', start) - start);
    if (!conn.query_integer("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1", name)) return true;
  }
  return false;
}

}  // namespace

void set_slow_step_notice(void (*notice)(const std::string& text)) { g_slow_step_notice = notice; }

void migrate(Connection& conn) {
  conn.exec(kTables);
  for (const UpgradeStep& step : kUpgradeSteps) {
    if (step.probe != nullptr && compiles(conn, step.probe)) continue;
    if (step.notice != nullptr && g_slow_step_notice != nullptr && makes_missing_index(conn, step.statement))
      g_slow_step_notice(step.notice);
    conn.exec(step.statement);
  }
  allow_void_status(conn, "invoices");
  allow_void_status(conn, "bills");
  amounts_to_sen(conn);
  stock_moves_from_products(conn);
  stock_moves_stated(conn);
  // A removed product took every move of it, those of entries that stay too, and later
  // those of entries not here yet and those made after a removal told elsewhere (made once
  // the moves' table is there: a trigger naming a table not yet made stops the table
  // copies above).
  conn.exec("DROP TRIGGER IF EXISTS stock_moves_product_deleted; DROP TRIGGER IF EXISTS stock_moves_product_removed;" +
            MOVES_OF_A_REMOVED_PRODUCT);
  backfill_accounts(conn);
  keep_ledger_rollups(conn);
  keep_contact_open_sums(conn);
  keep_document_search(conn);
  // Every change of a travelling table is recorded for the other devices from here on;
  // a file upgraded to it starts with an empty outbox (what the page had queued before
  // still goes from the page's own queue).
  sync_outbox::install(conn);
  stock_moves_travel(conn);
  quantities_to_thousandths(conn);
  outbox_one_change_per_row(conn);
  // Last, so a file whose upgrade stopped part way keeps the format it had.
  if (conn.query_integer("PRAGMA user_version").value_or(0) < kFormatVersion)
    conn.exec("PRAGMA user_version = " + std::to_string(kFormatVersion));
}

void refuse_newer_format(Connection& conn) {
  const int64_t found = conn.query_integer("PRAGMA user_version").value_or(0);
  if (found > kFormatVersion)
    throw Error("File pembukuan ini berformat versi " + std::to_string(found) +
                " dari Brivel yang lebih baru, sedangkan Brivel ini hanya mengenal sampai format versi " +
                std::to_string(kFormatVersion) + "; perbarui Brivel untuk membukanya (file tidak diubah)");
}

}  // namespace brivel::db::schema
