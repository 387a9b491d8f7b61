/*
 * Composes the header, text and member files of one message base as record file images, and
 * WriteMessageBase writes those that are switched on. Record lengths and data starts come from the
 * spec unchecked, so a test can ask for a layout that is wrong on purpose.
 */
#include "tools/bbs_build/msgbase_builder.h"

#include "msgbase/member_record.h"
#include "util/host_files.h"
#include "util/strings.h"

namespace bbs_build {

RecordFileImage HeaderFileImage(const MessageBaseSpec& layout) {
  RecordFileImage image(layout.headerRecordLength, layout.headerDataStart);
  BaseInfo info;
  info.title = layout.title;
  info.compressText = layout.compressText ? 1 : 0;
  std::string block(base_info::kSize, '\0');
  EncodeBaseInfo(info, reinterpret_cast<uint8_t*>(block.data()));
  image.ownerArea = block;  // the indexes after it are zero: every bucket empty
  return image;
}

RecordFileImage TextFileImage(const MessageBaseSpec& layout) {
  return RecordFileImage(layout.textRecordLength, layout.textDataStart);
}

RecordFileImage MemberFileImage(const MessageBaseSpec& layout) {
  RecordFileImage image(layout.memberRecordLength, layout.memberDataStart);
  for (const std::string& name : layout.members) {
    MemberRecord m;
    // Upper-cased before encoding, because LinkTree compares the names as stored in the records.
    m.name = UpperCase(name);
    std::string rec(member_record::kSize, '\0');
    EncodeMemberRecord(m, reinterpret_cast<uint8_t*>(rec.data()));
    image.Add(rec);
  }
  // Runs without members too: the root is then set to 0, an empty tree.
  LinkTree(image, member_record::kName, member_record::kNameCapacity);
  return image;
}

std::string BaseFilePath(const MessageBaseSpec& layout, const std::string& extension) {
  // The extension brings its own dot, and the current directory is given as ".", not as an empty
  // hostDir.
  return layout.hostDir + "/" + layout.name + extension;
}

void WriteMessageBase(const MessageBaseSpec& layout) {
  host_files::MakeDirs(layout.hostDir);
  if (layout.writeHeader) host_files::WriteFile(BaseFilePath(layout, ".HDR"), HeaderFileImage(layout).Bytes());
  if (layout.writeText) host_files::WriteFile(BaseFilePath(layout, ".MSG"), TextFileImage(layout).Bytes());
  if (layout.writeMembers) host_files::WriteFile(BaseFilePath(layout, ".MBR"), MemberFileImage(layout).Bytes());
}

}  // namespace bbs_build
