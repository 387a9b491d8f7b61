// Multitasker detection and the pause that gives the processor away.
//
// Other nodes of the host BBS often run as tasks on the same machine; a node
// that waits for a busy file must hand its time to them instead of spinning.
// Detection runs once at start-up; ReleaseTimeSlice is the only pause the
// rest of the program uses.
#pragma once

#include <cstdint>

enum class MultitaskerKind : uint8_t {
  None = 0,
  DoubleDos = 1,
  DesqView = 2,
  WindowsStandard = 3,  // real or standard mode
  WindowsEnhanced = 4,
  Os2 = 5,  // the DOS environment of OS/2 2.x
};

// The machine-level tests and release calls, as register answers. Natively
// every test answers "absent" and every release is dos::Idle(); tests
// replace entries to drive the detection order and the choice of release.
struct MultitaskerProbe {
  uint8_t (*desqViewTest)();         // AL of INT 21h AX=2B01h; FFh = absent
  uint8_t (*windowsEnhancedTest)();  // AL of INT 2Fh AX=1600h; 00h/80h = absent
  uint8_t (*dosMajorVersion)();      // AL of INT 21h AH=30h; 20 = OS/2
  uint16_t (*windowsStandardTest)(); // AX of INT 2Fh AX=4680h; 0000h = present
  uint8_t (*doubleDosTest)();        // AL of INT 21h AH=E4h; 0 = absent
  void (*doubleDosResume)();         // INT 21h AH=EAh
  void (*desqViewPause)();           // INT 15h AX=1000h
  void (*doubleDosGiveSlice)();      // INT 21h AX=EE01h
  uint8_t (*vmRelease)();            // AL of INT 2Fh AX=1680h; 00h = released
  void (*dosIdle)();                 // INT 28h
  // INT 1Ah AH=00h: the low word of the tick count since midnight (DX);
  // *midnight receives the day-change signal (AL), which the call clears.
  uint16_t (*biosClock)(uint8_t* midnight);
};

const MultitaskerProbe& NativeMultitaskerProbe();
// The probe that detection and every yield ask; native until replaced.
void SetMultitaskerProbe(const MultitaskerProbe& probe);

// Module state, fixed by detection except for the wait method.
MultitaskerKind CurrentMultitasker();
uint8_t DoubleDosStatus();  // as DoubleDOS reported it (kind DoubleDos only)
bool TryVmRelease();        // goes false for good once 1680h is unsupported

// The clock of the pause, written only by the host configuration: 0 = BIOS
// tick count by BIOS call, 1 = DOS time of day, 2 = tick count from the BIOS
// data area, anything else = no pause at all. 0 from start-up on.
uint8_t WaitMethod();
void SetWaitMethod(uint8_t method);

void DetectMultitasker();
inline void MultitaskerStartup() { DetectMultitasker(); }

// Tests: the state before start-up, the native probe included.
void ResetMultitasker();

// Gives the processor away once, in the way that suits the multitasker.
void YieldSlice();

// Pauses about `ticks` clock ticks (18.2 a second), yielding all the while,
// on the clock WaitMethod names. Yields at least once, also for ticks <= 0.
void ReleaseTimeSlice(int16_t ticks);

// Moves the DOS date on by one day (a BIOS clock reading took the midnight
// signal away from DOS).
void AdvanceDate();
