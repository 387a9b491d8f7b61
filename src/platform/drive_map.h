// DOS drive letters mapped to host directories, and DOS paths resolved to
// host paths.
//
// A drive is mapped by a DRIVE line of the configuration ("DRIVE C: /srv/bbs").
// A DOS path is resolved one component at a time without regard to ASCII
// case: the exact name first, else a listing of the directory that is cached
// and revalidated by the directory's change time.
#pragma once

#include <cstdint>
#include <string>

namespace dos {

struct HostStatus;

// Maps `letter` (A..Z, either case) to a host directory. Later mappings of
// the same letter replace earlier ones.
void MapDrive(char letter, const std::string& hostDir);
// Forgets every mapping, and which drives were reported unmapped.
void ClearDriveMap();

// Called with the letter (upper case) the first time in a run that a path
// names a drive that is not mapped, so that the program can tell the sysop
// how to map it. None by default.
using UnmappedDriveReport = void (*)(char letter);
void SetUnmappedDriveReport(UnmappedDriveReport report);
// The host directory of a mapped drive, empty when none.
std::string DriveRoot(char letter);

// Resolves a DOS path to the host path of an existing entry (its status
// lands in *info), or, when only the last component is missing, to the host
// path at which it would be created (*lastMissing is then true). Answers 0,
// 3 (path not found: also when a directory on the way cannot be statused or
// listed), 15 (invalid drive: the drive is not mapped; the unmapped-drive
// report hears of it once per drive and run), or
// the host's error when the last component cannot be statused for a
// reason other than its absence. Every host call goes through `dos::calls`. Resolved
// directories are remembered for the rest of the run.
int ResolvePath(const std::string& dosPath, std::string* hostPath,
                bool* lastMissing = nullptr, HostStatus* info = nullptr);

// DOS's rules for an open, the same on every host: the host path of the
// existing file `dosPath`, or 2 when it is missing, 5 when it is a
// directory, and 5 when `forWriting` and its owner may not write it.
int ResolveForOpen(const std::string& dosPath, bool forWriting, std::string* hostPath);
// DOS's rules for a create: the host path to create or cut, or 5 when a
// directory or a file its owner may not write stands there.
int ResolveForCreate(const std::string& dosPath, std::string* hostPath);

// Splits a DOS path into its directory part (up to and including the last
// separator or drive colon) and its last component.
void SplitDosPath(const std::string& dosPath, std::string* dir, std::string* name);

// Whether an entry of this identity is the host's root or the root of a
// mapped drive, where a listing has no "." or "..". The roots' identities
// are taken once after the map last changed (through `dos::calls`).
bool IsRootIdentity(uint64_t device, uint64_t inode);

// For the sysop's lines: " (the host's PATH)" when `dosPath` names a drive
// that a DRIVE line maps, so that a DOS error names the file the host
// knows; empty for other paths. The part that does not resolve is joined
// as written.
std::string MappedNote(const std::string& dosPath);

// The drive (0 = A:) on which the current host directory lies, -1 if none.
int CurrentMappedDrive();

// Forgets cached listings and resolved directories (for a test that
// changes the current directory).
void ForgetListings();

}  // namespace dos
