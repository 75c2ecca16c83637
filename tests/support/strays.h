#pragma once

#include <sys/types.h>

#include <string_view>
#include <vector>

namespace ovrin::test {

// The live processes whose command line contains text.
std::vector<pid_t> processesMentioning(std::string_view text);

// Kills every process whose command line contains text and waits (bounded)
// until they are gone. For helpers a program starts outside its process
// group, which stopping the group does not reach.
void endProcessesMentioning(std::string_view text);

}  // namespace ovrin::test
