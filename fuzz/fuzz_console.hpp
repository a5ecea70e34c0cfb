// A console for the fuzz targets: memory from malloc, freed per input by
// releaseAll; output thrown away; a command line set by the target. Ending
// the process aborts, so that the fuzzer reports it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fuzzconsole {

// Frees everything allocate handed out since the last call.
void releaseAll();

// The command line that commandTail, splitArgument and programPath give.
void setCommandTail(const std::string& tail, const std::string& path);
void setArguments(const std::vector<std::string>& words, const std::string& path);

// Bytes written to standard output since the last call.
size_t takeOutputCount();

}  // namespace fuzzconsole
