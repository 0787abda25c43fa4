// Writes the page's command contract from the bridge table (see bridge/page_contract.hpp):
//   brivel-page-contract FILE
// `make contract` runs it on app/ui/contract.generated.ts.
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "bridge/bridge.hpp"
#include "bridge/page_contract.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " FILE\n";
    return 2;
  }
  try {
    brivel::bridge::Bridge bridge;
    brivel::bridge::register_all_commands(bridge);
    const std::string text =
        brivel::bridge::page_contract::generate(bridge, brivel::bridge::page_contract::application_book(bridge));
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[1]);
  } catch (const std::exception& e) {
    std::cerr << "brivel-page-contract: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
