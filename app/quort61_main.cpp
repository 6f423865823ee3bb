// Entry of `quort61`, the command line.
#include "cli_app.h"

int main(int argc, char** argv) { return quort61::cli::RunQuort61(argc, argv); }
