/*
 * Builds the header, text and member files of a message base that holds no messages yet. The spec
 * is turned into one record image per file, and WriteMessageBase writes those the spec asks for.
 */
#include "tools/msgbase_builder.h"

#include "msgbase/member_record.h"
#include "tools/host_files.h"
#include "util/strings.h"

namespace bbs_build {

RecordFileImage HeaderFileImage(const MessageBaseSpec& spec) {
  RecordFileImage image(spec.headerRecordLength, spec.headerDataStart);
  BaseInfo info;
  info.title = spec.title;
  info.compressText = spec.compressText ? 1 : 0;
  // Sized before encoding, because EncodeBaseInfo writes through a bare pointer.
  std::string block(base_info::kSize, '\0');
  EncodeBaseInfo(info, reinterpret_cast<uint8_t*>(block.data()));
  image.ownerArea = block;  // the indexes after it are zero: every bucket empty
  return image;
}

RecordFileImage TextFileImage(const MessageBaseSpec& spec) {
  return RecordFileImage(spec.textRecordLength, spec.textDataStart);
}

RecordFileImage MemberFileImage(const MessageBaseSpec& spec) {
  RecordFileImage image(spec.memberRecordLength, spec.memberDataStart);
  for (const std::string& name : spec.members) {
    MemberRecord m;
    m.name = UpperCase(name);
    std::string rec(member_record::kSize, '\0');
    EncodeMemberRecord(m, reinterpret_cast<uint8_t*>(rec.data()));
    image.Add(rec);
  }
  // Linked by name after the last record is added, so the tree covers them all.
  LinkTree(image, member_record::kName, member_record::kNameCapacity);
  return image;
}

// `extension` brings its own dot: "/x/msg", "FILES" and ".HDR" give "/x/msg/FILES.HDR".
std::string BaseFilePath(const MessageBaseSpec& spec, const std::string& extension) {
  return spec.hostDir + "/" + spec.name + extension;
}

void WriteMessageBase(const MessageBaseSpec& spec) {
  // The directory has to exist before the files are written.
  MakeDirs(spec.hostDir);
  if (spec.writeHeader) WriteFile(BaseFilePath(spec, ".HDR"), HeaderFileImage(spec).Bytes());
  if (spec.writeText) WriteFile(BaseFilePath(spec, ".MSG"), TextFileImage(spec).Bytes());
  if (spec.writeMembers) WriteFile(BaseFilePath(spec, ".MBR"), MemberFileImage(spec).Bytes());
}

}  // namespace bbs_build
