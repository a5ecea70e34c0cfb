// What the output file gives the rest of its platform's console. The
// programs reach the file through console.hpp alone and never include this.
#pragma once

namespace console::textfile {

// Closes the output file if it is still open and removes it: a way out that
// gives no answer must leave no half-made answer file behind. Does nothing
// when no file is open, so every exit path may call it. Uses only calls that
// are safe inside a signal handler.
void removeUnfinished();

}  // namespace console::textfile
