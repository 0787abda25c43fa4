// The organization whose books the database keeps, with its default chart.
//
// Invariant: an organization created here always has the twenty default
// accounts (the codes every posting feature looks up), or does not exist at
// all, and every device that creates one organization makes the same chart
// (ids and times alike); deleting it removes every row that belongs to it,
// children first.
#pragma once

#include <optional>
#include <string>

#include "bridge/codec.hpp"
#include "db/database.hpp"

namespace brivel::commands::organization {

struct Organization {
  std::string id;
  std::string name;
  std::string business_type;
  int32_t fiscal_year_start = 1;
  std::string currency;
  std::string tax_regime;
  bool onboarding_complete = false;
  std::string created_at;
  std::string updated_at;
};
BRIVEL_RECORD(Organization, id, name, business_type, fiscal_year_start, currency, tax_regime, onboarding_complete,
              created_at, updated_at)

struct CreateOrganizationInput {
  std::string name;
  std::string business_type;
  std::optional<std::string> id;
};
BRIVEL_RECORD(CreateOrganizationInput, name, business_type, id)

struct DefaultAccount {
  const char* code;
  const char* name;
  const char* account_type;
};
// The default chart, in insertion order.
extern const DefaultAccount kDefaultChart[20];

std::optional<Organization> get_organization(db::Database& db);
Organization create_organization(db::Database& db, const CreateOrganizationInput& input);
void delete_organization(db::Database& db, const std::string& organization_id);

}  // namespace brivel::commands::organization
