// Contacts: search and type filters, byte order, outstanding amounts, and the
// refusal to delete a contact that documents still name.
#include "trade_support.hpp"

namespace brivel::testing {
namespace {

// Runs the contact commands through the bridge against a fresh set of books and compares the
// replies, the refusal texts and the rows left in the database. Listing is checked first for its
// filters and order, then for the open amounts that invoices, bills and their payments leave on a
// contact. Deletion is tried on the same contacts, because the documents made for the amounts are
// what must block it. Creation and update are checked together with the audit rows they write. The
// names helper keeps the order of the reply, so comparing its result checks sorting as well as
// matching.
class ContactsTest : public TradeTest {
 protected:
  std::vector<std::string> names(const json& args) {
    std::vector<std::string> out;
    for (const auto& c : ok("list_contacts", args)) out.push_back(c["name"]);
    return out;
  }
};

TEST_F(ContactsTest, SearchAndTypeFilters) {
  // The names mix capital and small first letters on purpose. In byte order capitals come before
  // small letters, so "anugrah" lands after "Zamrud" and "TOKO SINAR" after "Sinar Abadi"; a sort
  // that ignores case would fail the first case below.
  contact("Sinar Abadi", "customer");
  contact("TOKO SINAR", "supplier");
  contact("Adi", "both");
  contact("Ani", "customer");
  contact("anugrah", "supplier");
  contact("Cahaya", "customer");
  contact("Zamrud", "both");

  struct Case {
    json search, type;
    std::vector<std::string> expected;
  };
  // The search ignores case and matches anywhere in the name, with % and _ acting as SQL LIKE
  // wildcards: "a_i" finds "Sinar Abadi" through its last three letters. A type filter also lets
  // contacts of type "both" through, so the unknown type "vendor" is not refused here but returns
  // just Adi and Zamrud.
  const Case cases[] = {
      {nullptr, nullptr, {"Adi", "Ani", "Cahaya", "Sinar Abadi", "TOKO SINAR", "Zamrud", "anugrah"}},
      {"sinar", nullptr, {"Sinar Abadi", "TOKO SINAR"}},
      {"%", nullptr, {"Adi", "Ani", "Cahaya", "Sinar Abadi", "TOKO SINAR", "Zamrud", "anugrah"}},
      {"", nullptr, {"Adi", "Ani", "Cahaya", "Sinar Abadi", "TOKO SINAR", "Zamrud", "anugrah"}},
      {"a_i", nullptr, {"Adi", "Ani", "Sinar Abadi"}},
      {nullptr, "customer", {"Adi", "Ani", "Cahaya", "Sinar Abadi", "Zamrud"}},
      {nullptr, "supplier", {"Adi", "TOKO SINAR", "Zamrud", "anugrah"}},
      {"a", "customer", {"Adi", "Ani", "Cahaya", "Sinar Abadi", "Zamrud"}},
      {nullptr, "vendor", {"Adi", "Zamrud"}},
  };
  for (const Case& c : cases) {
    // A null search or type goes out as a JSON null under its key, so the command has to read null
    // as no filter.
    json args = {{"organizationId", org_}, {"search", c.search}, {"contactType", c.type}};
    EXPECT_EQ(names(args), c.expected) << args.dump();
  }
  // Up to the limit a long search just finds nothing; past it (SQLite's own
  // limit is far beyond) it is refused in words, counting characters, not bytes.
  EXPECT_TRUE(
      names({{"organizationId", org_}, {"search", std::string(500, 'x') + std::string(250, '%') + "Ã©"}}).empty());
  EXPECT_EQ(err("list_contacts", {{"organizationId", org_}, {"search", std::string(60000, 'a')}}),
            "Kata pencarian terlalu panjang: paling banyak 1.000 karakter, yang diberikan 60.000 karakter");
}

TEST_F(ContactsTest, OutstandingAmountsAndDeletion) {
  const std::string customer = contact("Pelanggan", "customer");
  const std::string supplier = contact("Pemasok", "supplier");
  const std::string idle = contact("Diam");
  const json unpaid =
      invoice(customer, json::array({{{"description", "a"}, {"quantity", 1}, {"unit_price", 1000000}}}));
  const json partial =
      invoice(customer, json::array({{{"description", "b"}, {"quantity", 1}, {"unit_price", 500000}}}));
  // Paid to its full 70,000 below, so it must add nothing to the receivable.
  const json settled = invoice(customer, json::array({{{"description", "c"}, {"quantity", 1}, {"unit_price", 70000}}}));
  pay_invoice(partial["id"], 300000);
  pay_invoice(settled["id"], 70000);
  bill(supplier, json::array({{{"description", "d"}, {"quantity", 2}, {"unit_price", 45000}}}));
  // The 5,000 of this bill is missing from the payable expected below: a bill made with the last
  // argument true leaves nothing open.
  bill(supplier, json::array({{{"description", "e"}, {"quantity", 1}, {"unit_price", 5000}}}), nullptr, true);

  for (const auto& c : ok("list_contacts", {{"organizationId", org_}})) {
    if (c["id"] == customer) {
      // What remains open: the partly paid invoice counts less its payment.
      EXPECT_DOUBLE_EQ(c["outstanding_receivable"], 1000000 + 500000 - 300000);
    }
    if (c["id"] == supplier) {
      // Two units at 45,000 make 90,000, so the quantity has to enter the total.
      EXPECT_DOUBLE_EQ(c["outstanding_payable"], 2 * 45000);
    }
    if (c["id"] == idle) {
      EXPECT_EQ(c["outstanding_receivable"], 0);
    }
  }

  // A bill partly paid counts what remains, as the bill itself shows it.
  const json owed = bill(supplier, json::array({{{"description", "f"}, {"quantity", 1}, {"unit_price", 1556000}}}));
  pay_bill(owed["id"], 1000000);
  for (const auto& c : ok("list_contacts", {{"organizationId", org_}})) {
    if (c["id"] == supplier) {
      // The earlier 90,000 plus the 556,000 left on the new bill gives 646,000; counting the whole
      // new bill would give 1,646,000.
      EXPECT_DOUBLE_EQ(c["outstanding_payable"], 2 * 45000 + (1556000 - 1000000));
    }
  }
  // The bill computes its remainder in another command, and the two figures must agree.
  EXPECT_DOUBLE_EQ(ok("get_bill_detail", {{"billId", owed["id"]}})["remaining"], 1556000 - 1000000);

  const std::string refused = "Kontak tidak bisa dihapus karena masih memiliki faktur/tagihan terkait.";
  // Any document that names the contact blocks the deletion, whatever is still open on it.
  EXPECT_EQ(err("delete_contact", {{"contactId", customer}}), refused);
  EXPECT_EQ(err("delete_contact", {{"contactId", supplier}}), refused);
  EXPECT_TRUE(ok("delete_contact", {{"contactId", idle}}).is_null());
  // Deleting an id that does not exist succeeds with null, so a repeated deletion is no error.
  EXPECT_TRUE(ok("delete_contact", {{"contactId", "tidak-ada"}}).is_null());
  // The two refused contacts are still stored and the idle one is gone.
  EXPECT_EQ(count("contacts"), 2);
}

TEST_F(ContactsTest, CreateAndUpdate) {
  const json created = ok("create_contact", {{"input",
                                              {{"organization_id", org_},
                                               {"name", "CV Maju"},
                                               {"contact_type", "supplier"},
                                               {"tax_id", "01.234.567.8-901.000"}}}});
  // The tax id comes back with its dots and dash, as typed.
  EXPECT_EQ(created["tax_id"], "01.234.567.8-901.000");
  EXPECT_TRUE(created["email"].is_null());
  EXPECT_EQ(created["outstanding_payable"], 0);
  // The text given to count continues with a WHERE clause, so the check covers both the entity
  // type and the description written for this contact.
  EXPECT_EQ(count("audit_log WHERE entity_type = 'contact' AND description = 'Kontak: CV Maju'"), 1);

  // The database's own check refuses an unknown type; no audit row is left.
  const std::string text =
      err("create_contact", {{"input", {{"organization_id", org_}, {"name", "X"}, {"contact_type", "vendor"}}}});
  EXPECT_EQ(text, "Jenis kontak (contact_type) tidak valid; pilihan yang diizinkan: customer, supplier, both");
  // The one row left is that of the first creation; the refused one must not add its own.
  EXPECT_EQ(count("audit_log WHERE entity_type = 'contact'"), 1);

  // An update without tax id clears it; an unknown id changes nothing.
  EXPECT_TRUE(
      ok("update_contact",
         {{"input", {{"id", created["id"]}, {"name", "CV Maju Jaya"}, {"contact_type", "both"}, {"email", "a@b.id"}}}})
          .is_null());
  // Taking the first element is enough, since CV Maju is the sole contact stored in this test.
  const json listed = ok("list_contacts", {{"organizationId", org_}})[0];
  EXPECT_EQ(listed["name"], "CV Maju Jaya");
  EXPECT_EQ(listed["email"], "a@b.id");
  EXPECT_TRUE(listed["tax_id"].is_null());
  EXPECT_TRUE(
      ok("update_contact", {{"input", {{"id", "tidak-ada"}, {"name", "x"}, {"contact_type", "both"}}}}).is_null());
}

}  // namespace
}  // namespace brivel::testing
