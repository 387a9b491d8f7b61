/*
 * Settles the console's character set before the command line can print.
 */
#include "app/command_line.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  console::DecideCharset();
  return RunCommandLine(argc, argv);
}
