#include "platform/console.h"
#include "platform/runtime.h"
#include "tools/inspect/inspect.h"

int main(int argc, char** argv) {
  // preview prints what a run's console would, in the same character set.
  console::DecideCharset();
  rt::TakeArguments(&argc, &argv);
  return InspectMain(argc, argv);
}
