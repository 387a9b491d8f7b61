// The records of SUBBOARD.SL2 and FILEDIR.SL2, as far as this program reads
// them. Both are record trees (record_tree.h): bytes 0-8 are the TreeNode.
//
//   offset size field         SUBBOARD.SL2            FILEDIR.SL2
//     17    9  name           counted string[8]       same
//     26   41  directory      counted string[40]      same
//     67   41  title          counted string[40]      same
//    108    2  attrWord       16-bit                  same
//    110    4  attrSet        set of 32               same
//    114   26  attrText       counted string[25]      -
//    114   39  fileDir        -                       counted string[38]
//    140    1  attrByte       byte                    -
//    141    4  attrSet2       set of 32               -
//    145    1  attrFlag       byte                    -
//    153    1  fileByte1      -                       byte
//    154    1  fileByte2      -                       byte
//    155    2  fileWord1      -                       16-bit
//    157    2  fileWord2      -                       16-bit
//    159    1  flag           -                       byte, non-zero = true
#pragma once

#include <cstddef>

namespace subboard_record {
inline constexpr size_t kName = 17;
inline constexpr size_t kNameCapacity = 8;
inline constexpr size_t kDirectory = kName + kNameCapacity + 1;
inline constexpr size_t kDirectoryCapacity = 40;
inline constexpr size_t kTitle = kDirectory + kDirectoryCapacity + 1;
inline constexpr size_t kTitleCapacity = 40;
inline constexpr size_t kAttrWord = kTitle + kTitleCapacity + 1;
inline constexpr size_t kAttrSet = kAttrWord + 2;
inline constexpr size_t kAttrText = kAttrSet + 4;
inline constexpr size_t kAttrTextCapacity = 25;
inline constexpr size_t kAttrByte = kAttrText + kAttrTextCapacity + 1;
inline constexpr size_t kAttrSet2 = kAttrByte + 1;
inline constexpr size_t kAttrFlag = kAttrSet2 + 4;
// The fields above lie within this many bytes of a record.
inline constexpr size_t kMinLength = kAttrFlag + 1;
static_assert(kDirectory == 26 && kTitle == 67 && kAttrWord == 108 && kAttrSet == 110);
static_assert(kAttrText == 114 && kAttrByte == 140 && kAttrSet2 == 141 && kAttrFlag == 145);
static_assert(kMinLength == 146);
}  // namespace subboard_record

namespace filedir_record {
inline constexpr size_t kFileDir = 114;
inline constexpr size_t kFileDirCapacity = 38;
inline constexpr size_t kFileByte1 = 153;
inline constexpr size_t kFileByte2 = kFileByte1 + 1;
inline constexpr size_t kFileWord1 = kFileByte2 + 1;
inline constexpr size_t kFileWord2 = kFileWord1 + 2;
inline constexpr size_t kFlag = kFileWord2 + 2;
inline constexpr size_t kMinLength = kFlag + 1;
static_assert(kFileDir + kFileDirCapacity + 1 <= kFileByte1);
static_assert(kFileWord1 == 155 && kFileWord2 == 157 && kFlag == 159);
static_assert(kMinLength == 160);
}  // namespace filedir_record
