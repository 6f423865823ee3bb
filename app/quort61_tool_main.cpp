#include "start_up.h"

int main(int argc, char** argv) { return quort61::ui::RunTool(argc, argv); }
