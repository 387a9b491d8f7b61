// The probe as this host answers it: no multitasker of the DOS kind is ever
// found, and giving the processor away is the platform's short sleep.
#include "platform/dos.h"
#include "share/multitasker.h"

namespace {

uint8_t NoDesqView() { return 0xFF; }
uint8_t NoWindowsEnhanced() { return 0x00; }
uint8_t DosMajor() {
  int major = 0, minor = 0;
  dos::Version(&major, &minor);
  return static_cast<uint8_t>(major);
}
uint16_t NoWindowsStandard() { return 0x4680; }
uint8_t NoDoubleDos() { return 0; }
void GiveAway() { dos::Idle(); }
uint8_t VmReleaseUnsupported() { return 0x80; }
uint16_t BiosClock(uint8_t* midnight) {
  *midnight = 0;  // the host keeps its own date
  return static_cast<uint16_t>(dos::Ticks());
}

constexpr MultitaskerProbe kNative = {
    NoDesqView, NoWindowsEnhanced, DosMajor,  NoWindowsStandard, NoDoubleDos, GiveAway,
    GiveAway,   GiveAway,          VmReleaseUnsupported, GiveAway, BiosClock,
};

}  // namespace

const MultitaskerProbe& NativeMultitaskerProbe() { return kNative; }
