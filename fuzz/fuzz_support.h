// What every fuzz target shares: a private scratch directory, file access
// confined to it, an instant clock, and the run's end caught instead of
// ending the process.
//
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
//     fuzz_support::Session session;   // cwd = scratch, emptied
//     fuzz_support::WriteScratchFile("KORRIDAN.CFG", data, size);
//     auto end = fuzz_support::Guarded([] { ReadAnnouncerConfig(); });
//     FUZZ_CHECK(!end);
//     return 0;
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace fuzz_support {

// The scratch directory of this process: made on first use (mkdtemp under
// the temporary directory), removed with its contents when the process
// exits normally.
const std::string& ScratchDir();

// The largest size a file may reach: a write beyond it comes back short,
// as on a full disk. Damaged headers may ask for gigabytes.
inline constexpr int64_t kMaxFileBytes = 1 << 20;

// One input. While it lives: the current directory is the scratch
// directory (emptied at the start), the DOS call table is the jailed one,
// drive mappings and listings are forgotten, the console is captured, and
// the exit-step chain starts empty. The destructor puts the process back
// as it found it.
class Session {
 public:
  // `keep` names entries of the scratch directory that survive the
  // emptying, for what a target lays out once per process.
  explicit Session(std::initializer_list<std::string_view> keep = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::string& console() const { return console_; }

 private:
  int previousDir_ = -1;
  std::string console_;
};

struct RunEnd {
  int code = 0;
  bool runtimeError = false;
};

// Runs `body`; when the run ends inside it (Halt, RunError) the exit steps
// have run and the way it ended comes back.
template <typename F>
std::optional<RunEnd> Guarded(F&& body) {
  try {
    body();
  } catch (const RunEnd& end) {
    return end;
  }
  return std::nullopt;
}

// Whole files below the scratch directory (relative names); parent
// directories are made.
void WriteScratchFile(const std::string& name, std::string_view bytes);
inline void WriteScratchFile(const std::string& name, const uint8_t* data, size_t size) {
  WriteScratchFile(name, std::string_view(reinterpret_cast<const char*>(data), size));
}
std::string ReadScratchFile(const std::string& name);
bool ScratchFileExists(const std::string& name);
void MakeScratchDir(const std::string& name);

// Whether a write came back short because of kMaxFileBytes since the
// session began.
bool WriteWasCapped();

// The three files of a message base cut from an input: two 16-bit
// little-endian lengths (.HDR, .MSG), then the .HDR bytes, the .MSG bytes,
// and the rest as the .MBR. Lengths past the input are cut to it.
struct BaseFiles {
  std::string_view hdr, msg, mbr;
};
BaseFiles SplitBaseFiles(std::string_view input);

// A failed property: prints where and what, then aborts, which the fuzzer
// reports as a crash with the input that caused it.
[[noreturn]] void Fail(const char* file, int line, const std::string& what);

}  // namespace fuzz_support

#define FUZZ_CHECK(cond)                                                      \
  do {                                                                        \
    if (!(cond)) ::fuzz_support::Fail(__FILE__, __LINE__, "check failed: " #cond); \
  } while (0)
#define FUZZ_CHECK_MSG(cond, msg)                                             \
  do {                                                                        \
    if (!(cond)) ::fuzz_support::Fail(__FILE__, __LINE__, std::string(#cond ": ") + (msg)); \
  } while (0)
