/*
 * Returns RunCommandLine's result as the exit code, after console and argument set-up.
 */
#include "app/command_line.h"
#include "platform/console.h"
#include "platform/runtime.h"

int main(int argc, char** argv) {
  console::DecideCharset();
  rt::TakeArguments(&argc, &argv);
  return RunCommandLine(argc, argv);
}
