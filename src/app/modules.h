// The start-up of every module, shared by the program and the inspection
// tool, so that both run with the same exit chain.
#pragma once

// Installs the memory handler and the sysop's note on unmapped drives, and
// starts the modules bottom-up: the fatal-error reporter first, so that its
// step runs last at the end of the run.
// A second call adds no exit step twice.
void StartModules();
