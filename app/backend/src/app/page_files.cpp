// Placeholder until the embedded page table is built into the program.
#include "app/page_files.hpp"

namespace brivel::app {

std::optional<PageFile> find_page_file(const std::string&) { return std::nullopt; }

}  // namespace brivel::app
