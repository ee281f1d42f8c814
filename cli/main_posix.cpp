// SPDX-License-Identifier: MIT
// The entry point on POSIX systems, where arguments arrive as the bytes the
// shell passed and the standard streams need no setting up.
#include "entry.h"

int main(int argc, char** argv) { return orvikcli::runTool(argc, argv); }
