#include "host/host_config.h"

#include <cstdlib>
#include <vector>

#include "host/open_problem.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "platform/runtime.h"
#include "share/multitasker.h"

namespace {

constexpr int kVersionStop = 1;
// Read-only and archive: hidden and system files are not found.
constexpr uint8_t kConfigSearchMask = dos::kAttrReadOnly | dos::kAttrArchive;
static_assert(kConfigSearchMask == 0x21);

std::string hostDir;
BbsConfig config;
int16_t nodeNumber = 0;
int16_t nodeCount = 0;
int16_t configVersion = 0;
dos::Handle configHandle = dos::kNoHandle;
ByteFile nodesFile;
ByteFile chatFile;
bool configOpened = false;
bool nodesOpened = false;
bool chatOpened = false;
std::array<uint8_t, kNodeRecordLength> nodeRecord{};
HostFailure lastFailure;

// The places a node looks for CONFIG.SL2, after it was found in none:
// hostDir is then what SLBBS gave, empty when it is not set.
void ConfigNotFound() {
  std::string cwd;
  // Not = ".": MinGW g++ 12 at -O3 takes that copy for an overlap (-Wrestrict).
  if (dos::calls.hostCurrentDir(&cwd) != dos::kOk || cwd.empty()) cwd.assign(1, '.');
  std::string text = "CONFIG.SL2 not found in the current directory (" + cwd + ")";
  if (hostDir.empty()) {
    text += ", and SLBBS is not set; run where CONFIG.SL2 lies, or set SLBBS to the BBS "
            "directory (a DOS path such as C:\\BBS)";
  } else {
    text += " nor in " + hostDir + " (from SLBBS); set SLBBS to the directory that holds CONFIG.SL2";
  }
  SetHostFailure(bbs_config::kFileName, text);
}

// Any end of the run, a stop of the shared-file layer included, closes the
// host files a load left open.
void HostConfigExit() {
  CloseHostConfig();
}

// Finds dir + CONFIG.SL2 and gives its size.
bool FindConfigIn(const std::string& dir, int64_t* size) {
  dos::FindState state;
  dos::DirEntry entry;
  if (dos::FindFirst(dir + bbs_config::kFileName, kConfigSearchMask, &state, &entry) != 0) return false;
  *size = entry.size;
  return true;
}

void CloseConfigFile() {
  if (!configOpened) return;
  dos::Close(configHandle);
  configHandle = dos::kNoHandle;
  configOpened = false;
}

[[noreturn]] void VersionMismatch() {
  console::WriteKept("Version mismatch -- Please run CONFIG program");
  CloseHostConfig();
  rt::Halt(kVersionStop);
}

void ReadConfigRecord() {
  std::vector<uint8_t> bytes(bbs_config::kSize, 0);
  size_t done = 0;
  std::string path = hostDir + bbs_config::kFileName;
  rt::IoCheck(dos::Read(configHandle, 0, bytes.data(), bytes.size(), &done), path);
  if (done < bytes.size()) rt::IoCheck(dos::kReadPastEnd, path);
  DecodeBbsConfig(bytes.data(), &config);
}

// Every node from 0 to NodeCount gets a record; a partial record at the
// end does not count and is written over.
void GiveEveryNodeARecord(ByteFile& file, size_t length) {
  int32_t have = ByteFileSize(file) / static_cast<int32_t>(length);
  if (nodeCount < have) return;
  std::vector<uint8_t> zeros(length, 0);
  for (int32_t i = have; i <= nodeCount; ++i) {
    WriteAt(file, zeros.data(), i * static_cast<int32_t>(length), length);
  }
}

bool OpenNodes() {
  if (nodesOpened) CloseByteFile(nodesFile);
  nodesOpened = false;
  rt::AboutFile about(nodesFile.path);
  nodesFile.path = config.DataDir + "NODES.SL2";
  if (int first = OpenByteFile(nodesFile); first != 0) {
    std::string tried = nodesFile.path;
    nodesFile.path = hostDir + "NODES.SL2";
    if (int second = OpenByteFile(nodesFile); second != 0) {
      std::string text = "NODES.SL2 did not open: " + tried + ": " + OpenErrorProblem(first);
      if (nodesFile.path != tried) text += "; " + nodesFile.path + ": " + OpenErrorProblem(second);
      SetHostFailure("NODES.SL2", text);
      return false;
    }
  }
  nodesOpened = true;
  GiveEveryNodeARecord(nodesFile, kNodeRecordLength);
  ReadAt(nodesFile, nodeRecord.data(), nodeNumber * static_cast<int32_t>(kNodeRecordLength),
         kNodeRecordLength);
  return true;
}

bool OpenChat() {
  if (chatOpened) CloseByteFile(chatFile);
  chatOpened = false;
  rt::AboutFile about(chatFile.path);
  chatFile.path = (config.ChatDir.empty() ? config.DataDir : config.ChatDir) + "CHAT.SL2";
  if (OpenByteFile(chatFile) != 0) {
    if (int e = CreateByteFile(chatFile); e != 0) {
      SetHostFailure("CHAT.SL2", chatFile.path + " could not be opened or created: " +
                                     OpenErrorProblem(e));
      return false;
    }
  }
  // Open from here on, so that a stop while extending it still closes it.
  chatOpened = true;
  GiveEveryNodeARecord(chatFile, kChatRecordLength);
  return true;
}

}  // namespace

void HostConfigStartup() {
  dos::Time t = dos::GetTime();
  std::srand(static_cast<unsigned>(((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths));
  // A second start-up closes what a load left open rather than forget it.
  ResetHostConfig();
  // Every open of an existing data file is read/write, deny none
  // (dos::Access::kReadWrite); there is no mode to set beyond that.
  rt::AddExitStep(&HostConfigExit);
}

void ResetHostConfig() {
  CloseHostConfig();
  hostDir.clear();
  config = BbsConfig{};
  nodeNumber = nodeCount = configVersion = 0;
  nodesFile = ByteFile{};
  chatFile = ByteFile{};
  nodeRecord.fill(0);
  ClearHostFailure();
}

bool LoadHostConfig(HostFileSet selection) {
  bool ok = true;
  ClearHostFailure();
  if (selection.Has(HostFile::Config)) {
    int64_t size = 0;
    bool found = LocateHostConfig(&hostDir, true, &size);
    if (!found) {
      ok = false;
      ConfigNotFound();
    } else if (!IsConfigOfThisVersion(size)) {
      VersionMismatch();
    } else {
      CloseConfigFile();  // a handle of an earlier load
      std::string path = hostDir + bbs_config::kFileName;
      int e = dos::Open(path, dos::Access::kReadWrite, &configHandle);
      configOpened = e == 0;
      ok = configOpened;
      if (!ok) SetHostFailure(bbs_config::kFileName, path + " did not open: " + OpenErrorProblem(e));
    }
  }
  // Without Config in the selection the record comes from the CONFIG.SL2
  // that an earlier load left open; with none open there is nothing to read.
  if (ok && !configOpened) {
    ok = false;
    SetHostFailure(bbs_config::kFileName, std::string(bbs_config::kFileName) + " is not loaded");
  }
  if (ok) {
    config = BbsConfig{};
    ReadConfigRecord();
    configVersion = config.ConfigVersion;
    SetSharingEnabled(config.NodeCount > 1);
    SetWaitMethod(config.WaitMethod);
    if (configVersion < bbs_config::kRequiredVersion) VersionMismatch();
    nodeNumber = config.NodeNumber;
    nodeCount = config.NodeCount;
  }
  if (ok && selection.Has(HostFile::Nodes) && configVersion > 0) ok = OpenNodes();
  if (ok && selection.Has(HostFile::Chat) && configVersion > 0) ok = OpenChat();
  if (!ok) CloseHostConfig();
  return ok;
}

void CloseHostConfig() {
  CloseConfigFile();
  if (nodesOpened) {
    CloseByteFile(nodesFile);
    nodesOpened = false;
  }
  if (chatOpened) {
    CloseByteFile(chatFile);
    chatOpened = false;
  }
}

bool LocateHostConfig(std::string* dir, bool orEnvironment, int64_t* size) {
  AddBackslash(*dir);
  if (FindConfigIn(*dir, size)) return true;
  if (!dir->empty() || !orEnvironment) return false;
  std::string value;
  if (dos::GetEnv("SLBBS", &value)) *dir = value.substr(0, kHostDirCapacity);
  AddBackslash(*dir);
  return FindConfigIn(*dir, size);
}

void AddBackslash(std::string& dir, size_t capacity) {
  if (dir.empty()) return;
  char last = dir.back();
  if (last == ':' || last == '\\') return;
  if (dir.size() < capacity) dir += '\\';
}

const HostFailure& LastHostFailure() { return lastFailure; }
void SetHostFailure(const std::string& file, const std::string& text) {
  lastFailure = {file, text};
}
void ClearHostFailure() { lastFailure = HostFailure{}; }

const BbsConfig& HostConfig() { return config; }
const std::string& HostDir() { return hostDir; }
const std::array<uint8_t, kNodeRecordLength>& NodeRecord() { return nodeRecord; }
ByteFile& NodesFile() { return nodesFile; }
ByteFile& ChatFile() { return chatFile; }
