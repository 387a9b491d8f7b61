/*
 * Turns a HostBbs description into the bytes of the host's files and writes them out. WriteHost
 * drives it: it makes the config and data directories, composes the files that are switched on in
 * memory and hands each over whole. The two tree files go through NamedTreeImage, which fills the
 * shared fields, lets a lambda add the fields of the one record type, and links the records by
 * name at the end.
 */
#include "tools/bbs_build/host_builder.h"

#include <vector>

#include "host/host_config.h"
#include "host/subboard_record.h"
#include "util/host_files.h"

namespace bbs_build {

namespace {

// An empty dir gives the bare name, so the path stays relative; joining it with "/" would lead to
// the root directory.
std::string In(const std::string& dir, const std::string& name) {
  return dir.empty() ? name : dir + "/" + name;
}

// The leading fields that subboard and file-directory records share.
template <typename Spec>
void PutSharedFields(std::string& rec, const Spec& s) {
  namespace sr = subboard_record;
  // These Put helpers throw std::out_of_range when a field does not fit in rec, so a record length
  // too short for the shared fields stops the build.
  PutCounted(rec, sr::kName, sr::kNameCapacity, s.name);
  PutCounted(rec, sr::kDirectory, sr::kDirectoryCapacity, s.dir);
  PutCounted(rec, sr::kTitle, sr::kTitleCapacity, s.title);
  PutInt16(rec, sr::kAttrWord, s.attrWord);
  PutInt32(rec, sr::kAttrSet, static_cast<int32_t>(s.attrSet));
}

}  // namespace

HostBbs::HostBbs() {
  config.NodeNumber = 1;
  config.NodeCount = 1;
  config.ConfigVersion = bbs_config::kRequiredVersion;
  config.WaitMethod = 3;
}

std::string ConfigBytes(const HostBbs& host) {
  // Encoded at full size first and resized afterwards: a smaller configSize cuts off the last
  // fields, a larger one adds zeros behind them.
  std::string bytes(bbs_config::kSize, '\0');
  EncodeBbsConfig(host.config, reinterpret_cast<uint8_t*>(bytes.data()));
  if (host.configSize) bytes.resize(*host.configSize, '\0');
  return bytes;
}

namespace {

// A record tree of one record per spec, each filled by `fill` after the
// fields subboards and file directories share, linked by name.
template <typename Spec, typename Fill>
RecordFileImage NamedTreeImage(const std::vector<Spec>& specs, uint16_t recordLength, Fill fill) {
  RecordFileImage image(recordLength, kBuilderTreeDataStart);
  // Makes room for the tree header, so an empty list still yields a tree with root 0.
  image.SetRoot(0);
  for (const Spec& spec : specs) {
    std::string rec(recordLength, '\0');
    PutSharedFields(rec, spec);
    fill(rec, spec);
    image.Add(rec);
  }
  // Has to come after the loop: the records are inserted by number and compared by the names
  // already stored in them.
  if (!specs.empty()) LinkTree(image, subboard_record::kName, subboard_record::kNameCapacity);
  return image;
}

}  // namespace

RecordFileImage SubboardImage(const std::vector<SubboardSpec>& subs, uint16_t recordLength) {
  return NamedTreeImage(subs, recordLength, [](std::string& rec, const SubboardSpec& s) {
    namespace sr = subboard_record;
    PutCounted(rec, sr::kAttrText, sr::kAttrTextCapacity, s.attrText);
    rec[sr::kAttrByte] = static_cast<char>(s.attrByte);
    PutInt32(rec, sr::kAttrSet2, static_cast<int32_t>(s.attrSet2));
    rec[sr::kAttrFlag] = static_cast<char>(s.attrFlag);
  });
}

RecordFileImage FileDirImage(const std::vector<FileDirSpec>& dirs, uint16_t recordLength) {
  return NamedTreeImage(dirs, recordLength, [](std::string& rec, const FileDirSpec& d) {
    namespace fr = filedir_record;
    PutCounted(rec, fr::kFileDir, fr::kFileDirCapacity, d.fileDir);
    rec[fr::kFileByte1] = static_cast<char>(d.fileByte1);
    rec[fr::kFileByte2] = static_cast<char>(d.fileByte2);
    PutInt16(rec, fr::kFileWord1, d.fileWord1);
    PutInt16(rec, fr::kFileWord2, d.fileWord2);
    rec[fr::kFlag] = static_cast<char>(d.flag);
  });
}

RecordFileImage EmptyRecordFile(uint16_t recordLength, int32_t dataStart) {
  return RecordFileImage(recordLength, dataStart);
}

// A file that is switched off is skipped, not removed, so one from an earlier build stays in
// place.
void WriteHost(const HostBbs& host) {
  if (!host.configDir.empty()) host_files::MakeDirs(host.configDir);
  if (!host.dataDir.empty()) host_files::MakeDirs(host.dataDir);
  if (host.writeConfig) host_files::WriteFile(In(host.configDir, bbs_config::kFileName), ConfigBytes(host));
  // An unset size counts as 0 here and passes; a negative one suppresses the file.
  if (host.writeNodes && host.nodesSize.value_or(0) >= 0) {
    // One record more than there are nodes: NodeCount 2 gives 3 records. A negative NodeCount
    // still gives one.
    int32_t records = host.config.NodeCount < 0 ? 1 : host.config.NodeCount + 1;
    int32_t size = host.nodesSize.value_or(records * static_cast<int32_t>(kNodeRecordLength));
    host_files::WriteFile(In(host.dataDir, "NODES.SL2"), std::string(static_cast<size_t>(size), '\0'));
  }
  // Unset means no file, while a size of 0 writes an empty one.
  if (host.chatSize) {
    const std::string& dir = host.chatDir.empty() ? host.dataDir : host.chatDir;
    host_files::WriteFile(In(dir, "CHAT.SL2"), std::string(static_cast<size_t>(*host.chatSize), '\0'));
  }
  if (host.writeUser) {
    host_files::WriteFile(In(host.dataDir, "USER.SL2"), EmptyRecordFile(kBuilderUserLength).Bytes());
  }
  if (host.writeSubboards) {
    host_files::WriteFile(In(host.dataDir, "SUBBOARD.SL2"),
              SubboardImage(host.subboards, host.subboardLength).Bytes());
  }
  if (host.writeFileDirs) {
    host_files::WriteFile(In(host.dataDir, "FILEDIR.SL2"), FileDirImage(host.fileDirs, host.fileDirLength).Bytes());
  }
}

}  // namespace bbs_build
