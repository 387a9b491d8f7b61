// index and forget: the names in a hatched-file index.
#include <cstdio>
#include <string>

#include "index/index_format.h"
#include "index/index_check.h"
#include "index/index_format.h"
#include "index/index_tools.h"
#include "tools/inspect/commands.h"
#include "share/multitasker.h"
#include "util/files.h"
#include "util/strings.h"

namespace {

// Operands are counted with the command as word 0, so FILE is operand 1 of index but operand 2 of
// forget, where NAME comes first. Both commands go by this operand and not by --index.
std::string IndexPath(const InspectArgs& args, size_t operand) {
  return args.words.size() > operand ? args.words[operand] : std::string(kIndexFileName);
}

void PrintFaults(const std::vector<std::string>& faults) {
  for (const std::string& f : faults) std::printf("  %s\n", f.c_str());
}

}  // namespace

int CmdIndex(const InspectArgs& args) {
  std::string path = IndexPath(args, 1);
  IndexListing l = ListIndex(path);
  // An error with nothing listed ends the command here. If the listing holds anything, the names
  // and totals are printed first and the error follows with its faults.
  if (!l.error.empty() && l.nodeCount == 0 && l.entries.empty()) {
    InspectError(l.error);
    return kInspectFault;
  }
  for (const IndexEntry& e : l.entries) std::printf("%s\n", index_file::QuoteKey(e.key).c_str());
  std::printf("%s: %d names, %d nodes, tree depth %d, %d reusable", path.c_str(),
              static_cast<int>(l.keyCount), static_cast<int>(l.nodeCount),
              static_cast<int>(l.depth), static_cast<int>(l.freeChainLength));
  if (l.unusedNodes > 0) std::printf(", %d unused", static_cast<int>(l.unusedNodes));
  if (l.payloadSize != 0) std::printf(", payload %d bytes", static_cast<int>(l.payloadSize));
  std::printf("\n");
  if (!l.error.empty()) {
    InspectError(l.error);
    PrintFaults(l.faults);
    return kInspectFault;
  }
  return kInspectOk;
}

int CmdForget(const InspectArgs& args) {
  std::string path = IndexPath(args, 2);
  // Names are kept as the run keeps them: upper case.
  std::string key = UpperCase(args.words[1]);
  ForgetResult r = ForgetKey(path, key, &ReleaseTimeSlice);
  if (!r.error.empty()) {
    InspectError(r.error);
    PrintFaults(r.faults);
    // A busy index has its own exit code, so a script can tell "try again later" from a damaged
    // file.
    return r.busy ? kInspectBusy : kInspectFault;
  }
  // Shows the key as CutKey leaves it rather than as it was typed, in both messages below.
  std::string quoted = index_file::QuoteKey(index_file::CutKey(key));
  if (!r.found) {
    InspectError(path + ": " + quoted + " is not in the index");
    return kInspectFault;
  }
  std::printf("%s: forgot %s; it is announced again by the next run\n", path.c_str(),
              quoted.c_str());
  return kInspectOk;
}

namespace {

// Whether the index to check or repair is there; a missing one is named,
// and is a fault only when --index named it.
bool IndexThere(const InspectArgs& args, size_t* faults) {
  *faults = 0;
  if (FileExists(args.indexPath)) return true;
  InspectError("no index " + args.indexPath + (args.indexGiven ? "" : "; nothing to do for it"));
  if (args.indexGiven) *faults = 1;
  return false;
}

}  // namespace

size_t CheckRunIndex(const InspectArgs& args) {
  size_t missing = 0;
  // Without an index the answer is 1 if --index named it and 0 if the default is simply not there,
  // so a BBS without one can still pass the check.
  if (!IndexThere(args, &missing)) return missing;
  const char* path = args.indexPath.c_str();
  IndexListing l = ListIndex(args.indexPath);
  if (l.error.empty()) {
    std::printf("%s: sound, %d names\n", path, static_cast<int>(l.keyCount));
    return 0;
  }
  // An error without a list of faults still has to count as one, or the caller would take the
  // answer 0 for a sound index.
  if (l.faults.empty()) {
    InspectError(l.error);
    return 1;
  }
  for (const std::string& f : l.faults) std::printf("%s: %s\n", path, f.c_str());
  InspectError(args.indexPath + " is damaged; `korridan-inspect repair` rebuilds it");
  return l.faults.size();
}

size_t RepairRunIndex(const InspectArgs& args, bool* busy) {
  *busy = false;
  size_t missing = 0;
  if (!IndexThere(args, &missing)) return missing;
  const char* path = args.indexPath.c_str();
  IndexRepair r = RepairIndex(args.indexPath, &ReleaseTimeSlice);
  // Printed before the error test, so the faults found are shown even when the rebuilding then
  // fails.
  for (const std::string& f : r.faults) std::printf("%s: %s\n", path, f.c_str());
  if (!r.error.empty()) {
    InspectError(r.error);
    *busy = r.busy;
    return 1;
  }
  // No error and no faults means the file was left alone. With faults, reaching the end means that
  // they were mended, so the answer is 0 there as well.
  if (r.faults.empty()) {
    std::printf("%s: sound, nothing changed\n", path);
    return 0;
  }
  std::printf("%s: rebuilt with the %d names its tree still reached (%d nodes before); the old "
              "file is kept as %s\n",
              path, static_cast<int>(r.keysKept), static_cast<int>(r.nodesBefore),
              r.backupPath.c_str());
  return 0;
}

int CmdCheckAll(const InspectArgs& args) {
  // Both halves run whatever the first one finds, so one call reports on everything. The exit code
  // of the bases wins, and the index decides only when they are whole.
  int bases = CmdCheck(args);
  // A check of one named subboard is about that base only.
  size_t index = args.words.size() > 1 ? 0 : CheckRunIndex(args);
  return bases != kInspectOk ? bases : (index == 0 ? kInspectOk : kInspectFault);
}
