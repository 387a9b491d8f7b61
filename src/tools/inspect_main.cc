/*
 * Hands the command line to InspectMain and returns its result.
 */
#include "tools/inspect.h"

int main(int argc, char** argv) { return InspectMain(argc, argv); }
