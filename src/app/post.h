// Posting one message of an announcement into one subboard of the host BBS.
#pragma once

#include <cstdint>
#include <string>

#include "app/pending_file.h"

// What a save tells the pending deliveries, each committed before the run
// goes on: `before` with the base's highest number, read under the .HDR
// lock that the save then keeps; `after` with the number the part is
// stored as; `notSaved` when the save refused and wrote nothing.
struct SaveJournal {
  void* context = nullptr;
  void (*before)(void* context, int32_t highest) = nullptr;
  void (*after)(void* context, int32_t number) = nullptr;
  void (*notSaved)(void* context) = nullptr;
};

struct PartDelivery {
  std::string key;  // the SUB name, upper case
  std::string from, to;
  const pending_file::Part* part = nullptr;
  std::string partName;  // "part 1/2 " of a message of several parts, else empty
  // The console lines of a posting ("Writing Message to ..."); without
  // them the delivery is silent on standard output.
  bool console = true;
  // The part may be in the base already, saved above `committed`.
  bool maySaved = false;
  int32_t committed = 0;
  // Whether a subboard that cannot be found is explained on standard
  // error; once a run is enough for a SUB line met by several deliveries.
  bool explainMissing = true;
};

struct PartOutcome {
  bool saved = false;
  bool found = false;  // it was in the base already
  int32_t number = 0;
  std::string why;  // why it was not saved
};

// Posts one part as a message from `from` to `to`, reporting on the
// console as the posting of old did when `console`; goes on whatever
// happens, unless the shared-file layer ends the run.
PartOutcome DeliverPart(const PartDelivery& delivery, const SaveJournal& journal);

// What a SUB line could name instead, on standard error: the subboards
// SUBBOARD.SL2 holds, when they are few enough for one line.
void NoteKnownSubboards(const std::string& key);
