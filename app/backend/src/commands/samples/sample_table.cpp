// Sample data: the built-in sample company and the sample scenarios, their
// removal, and the reset of all transaction data.

#include "commands/samples/seed.hpp"
#include "commands/tables.hpp"

namespace brivel::commands {

void register_sample_commands(bridge::Bridge& b) {
  b.add("import_sample_json", &seed::import_sample_json, {"organizationId", "jsonContent"});
  b.add("remove_sample_data", &seed::remove_sample_data);
  b.add("reset_all_data", &seed::reset_all_data);
  b.add("seed_sample_data", &seed::seed_sample_data);
}

}  // namespace brivel::commands
