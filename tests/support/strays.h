#pragma once

#include <string_view>

namespace ovrin::test {

// Kills every process whose command line contains text and waits (bounded)
// until they are gone. For helpers a program starts outside its process
// group, which stopping the group does not reach.
void end_processes_mentioning(std::string_view text);

}  // namespace ovrin::test
