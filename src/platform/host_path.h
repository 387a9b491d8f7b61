// The few ways in which host paths differ between hosts. The program's host
// paths separate with "/" on every host (Windows takes it as well as "\").
#pragma once

#include <string>
#include <string_view>

namespace dos::host_path {

// The length of the root that begins a host path ("/"; on Windows also
// "C:/" and "//server/share/"), 0 for a relative one.
size_t RootLength(std::string_view path);
// The length of a root at the start of a DOS path that names a host path
// of its own: "/..." on POSIX, "\\server\share\..." on Windows; else 0.
size_t HostRootInDosPath(std::string_view dosPath);
// A host path as the host or the sysop spelt it, in the program's form.
std::string Normal(std::string_view path);
// A host path as the sysop reads it: on Windows with "\" between names.
std::string Shown(std::string_view path);
// A text that holds host paths, as bytes for a file or a pipe: on Windows
// each character outside code page 437 in UTF-8; bytes as they are on POSIX.
std::string TextBytes(std::string_view text);
// A line for the log, which is UTF-8: as it is on POSIX; on Windows its
// UTF-8 kept and its host paths' characters in UTF-8 too.
std::string LogText(std::string_view text);
// A host path the sysop wrote in a file: bytes on POSIX; on Windows UTF-8
// when it is valid UTF-8 beyond ASCII, else code page 437.
std::string FromText(std::string_view text);
// Whether two host paths are spelt alike (Windows ignores case).
bool SameText(std::string_view a, std::string_view b);
// The host directory of drive `drive` (0 = A:) when no DRIVE line maps
// it: none on POSIX; on Windows the drive itself.
std::string UnmappedDrive(int drive);
// The drive (0 = A:) of a host path of the current directory, when the
// drive means itself; -1 when none does (POSIX).
int OwnDrive(std::string_view currentDir);
// Where a DOS path that starts with a separator leads when the current
// directory lies on no drive: the host's root, or its current drive's.
std::string HostRoot(std::string_view currentDir);

}  // namespace dos::host_path
