// The logging facade. No logger is installed, so lines are dropped unless a
// sink is set (tests set one to see what start-up would have said).
#pragma once

#include <functional>
#include <string>

namespace brivel::log {

using Sink = std::function<void(const std::string& target, const std::string& line)>;

void set_sink(Sink sink);
void info(const std::string& target, const std::string& line);

}  // namespace brivel::log
