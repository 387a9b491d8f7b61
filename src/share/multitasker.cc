#include "share/multitasker.h"

#include <cstdint>

#include "platform/dos.h"

namespace {

MultitaskerProbe probe = NativeMultitaskerProbe();
MultitaskerKind kind = MultitaskerKind::None;
uint8_t doubleDosStatus = 0;
uint8_t waitMethod = 0;
bool tryVmRelease = true;

int DaysInMonth(int year, int month) {
  // February is rewritten before each use.
  static int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  days[1] = year % 4 == 0 ? 29 : 28;
  return days[month - 1];
}

uint16_t ReadBiosClock() {
  uint8_t midnight = 0;
  uint16_t low = probe.biosClock(&midnight);
  // The reading took the day-change signal away from DOS.
  if (midnight == 1) AdvanceDate();
  return low;
}

uint8_t ReadHundredths() { return static_cast<uint8_t>(dos::GetTime().hundredths); }

// Low word of the BIOS tick count. The low word wraps every 65,536 ticks;
// its modular difference counts across that wrap. At midnight the whole
// count restarts from 0 and the difference comes out huge, which ends the
// pause early.
void PauseBiosCall(int16_t ticks) {
  int32_t left = ticks;
  uint16_t start = ReadBiosClock();
  uint16_t prev;
  do {
    prev = ReadBiosClock();
  } while (prev == start);
  do {
    YieldSlice();
    uint16_t now = ReadBiosClock();
    left -= static_cast<uint16_t>(now - prev);
    prev = now;
  } while (left > 0);
}

// Hundredths of a second of the DOS time of day, 5.5 per tick.
void PauseTimeOfDay(int16_t ticks) {
  int32_t left = ticks / 2 + 5 * static_cast<int32_t>(ticks);
  uint8_t first = ReadHundredths();
  uint8_t prev;
  do {
    prev = ReadHundredths();
  } while (prev == first);
  do {
    YieldSlice();
    uint8_t now = ReadHundredths();
    if (now >= prev) {
      left -= now - prev;
    } else {
      left -= (100 - prev) + now;
    }
    prev = now;
  } while (left > 0);
}

// The 32-bit tick count since midnight. A count that falls back below the
// start has passed midnight and can never reach the goal; the pause ends.
void PauseBiosData(int16_t ticks) {
  int32_t start = static_cast<int32_t>(dos::Ticks());
  int32_t t1;
  do {
    t1 = static_cast<int32_t>(dos::Ticks());
  } while (t1 == start);
  int64_t goal = static_cast<int64_t>(t1) + ticks;
  int32_t now;
  do {
    YieldSlice();
    now = static_cast<int32_t>(dos::Ticks());
  } while (now < goal && now >= t1);
}

}  // namespace

void SetMultitaskerProbe(const MultitaskerProbe& replacement) { probe = replacement; }

MultitaskerKind CurrentMultitasker() { return kind; }
uint8_t DoubleDosStatus() { return doubleDosStatus; }
bool TryVmRelease() { return tryVmRelease; }
uint8_t WaitMethod() { return waitMethod; }
void SetWaitMethod(uint8_t method) { waitMethod = method; }

void DetectMultitasker() {
  tryVmRelease = true;
  waitMethod = 0;
  kind = MultitaskerKind::None;
  doubleDosStatus = 0;
  const MultitaskerProbe& p = probe;
  if (p.desqViewTest() != 0xFF) {
    kind = MultitaskerKind::DesqView;
  } else if (uint8_t al = p.windowsEnhancedTest(); al != 0x00 && al != 0x80) {
    kind = MultitaskerKind::WindowsEnhanced;
  } else if (p.dosMajorVersion() == 20) {
    kind = MultitaskerKind::Os2;
  } else if (p.windowsStandardTest() == 0x0000) {
    kind = MultitaskerKind::WindowsStandard;
  } else if (p.doubleDosTest() != 0) {
    kind = MultitaskerKind::DoubleDos;
    doubleDosStatus = p.doubleDosTest();
    if (doubleDosStatus == 2) p.doubleDosResume();
  }
}

void ResetMultitasker() {
  probe = NativeMultitaskerProbe();
  kind = MultitaskerKind::None;
  doubleDosStatus = 0;
  waitMethod = 0;
  tryVmRelease = true;
}

void YieldSlice() {
  const MultitaskerProbe& p = probe;
  switch (kind) {
    case MultitaskerKind::DesqView:
      p.desqViewPause();
      return;
    case MultitaskerKind::DoubleDos:
      p.doubleDosGiveSlice();
      return;
    default:
      if (tryVmRelease) {
        if (p.vmRelease() == 0x00) return;
        tryVmRelease = false;
      }
      p.dosIdle();
      return;
  }
}

void ReleaseTimeSlice(int16_t ticks) {
  switch (waitMethod) {
    case 0:
      PauseBiosCall(ticks);
      break;
    case 1:
      PauseTimeOfDay(ticks);
      break;
    case 2:
      PauseBiosData(ticks);
      break;
    default:
      break;
  }
}

void AdvanceDate() {
  dos::Date d = dos::GetDate();
  int days = DaysInMonth(d.year, d.month);
  d.day += 1;
  if (d.day > days) {
    d.day = 1;
    d.month += 1;
  }
  if (d.month > 12) {
    d.month = 1;
    d.year += 1;
  }
  dos::SetDate(d);
}
