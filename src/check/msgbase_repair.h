// Mends what a save cut short leaves in a message base. Safe while the
// BBS's nodes run:
//
// - a message that the save entered into the NumberIndex but did not link
//   in full is completed first, under the locks a save takes, exactly as
//   the next save would complete it (CompleteCutShortSave);
// - a starting point is then taken under those locks (.HDR, then .MSG), so
//   no save is half done when it is taken: the .HDR's BaseInfo, both file
//   headers and both sizes;
// - the candidates are found from the files' bytes without any lock: header
//   records that nothing reaches (orphans) and text blocks that no reached
//   header and no free list holds; damage found there counts only if the
//   starting point is still unchanged (a scan that crossed a node's work is
//   done again);
// - each batch takes the save's locks again, reads every candidate again
//   and frees it only if it is as scanned, and holds the locks for about a
//   second at most; the first batch also finds the starting point unchanged
//   (else the scan may have caught a save half done and the base is scanned
//   again) and frees the orphans before any block, so that no header is
//   left pointing into free blocks. After that no save can make a
//   candidate reachable: saves take only free records.
//
// Freed records go to the head of the list the way the layer's growth links
// records: status 255, chained in ascending order on to the old list, the
// records committed before the header points at them. Apart from the
// completed save, no header record that an index or a message reaches, and
// no block that such a header's chain holds, is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace msgbase_repair {

struct RepairLimits {
  int32_t batchTicks = 18;   // clock ticks a batch may hold the locks (18.2 a second)
  size_t batchBlocks = 4096;
  int16_t pauseTicks = 10;   // between batches: longer than a node's wait for a lock
  int attempts = 3;          // scans of a base that others keep changing before a first batch
};

enum class RepairResult : uint8_t {
  Done,      // every leaked block found was returned (or there was none)
  Damaged,   // leaks could not be told from text: nothing was written
  Busy,      // a lock was refused, or others kept changing the base
  Unopened,  // a file did not open or is of another layout
};

struct RepairOutcome {
  RepairResult result = RepairResult::Done;
  int32_t completed = 0;  // number of the message a cut-short save left half linked, now linked
  int32_t leaked = 0;     // text blocks found by the last scan
  int32_t orphans = 0;    // header records found by the last scan
  int32_t freed = 0;      // text blocks returned to the free list, over all scans
  int32_t freedHeaders = 0;  // header records returned to the free list
  int32_t changed = 0;  // candidates found changed under the lock, left alone
  int batches = 0;
  std::vector<std::string> damage;  // Damaged: what is wrong; Unopened: which file
};

// `stem` is the DOS path of the base without its extension (baseDir + name).
// Needs the shared-file layer started, with SharingEnabled as the host has it.
RepairOutcome RepairMessageBase(const std::string& stem, const RepairLimits& limits = {});

}  // namespace msgbase_repair
