// The files a save leaves, byte for byte, over the situations that decide
// which records it takes and how the files grow: empty lists, lists that
// run empty in the middle of a text, scattered free records left by
// deleted messages, growth by another node, texts that end on a block
// boundary, replies and mail. The digests were taken from saves whose
// results the other nodes of the host read as their own; a save that takes
// other records, links them in another order or grows the files otherwise
// shows here even when the base it leaves is whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "msgbase/base_info.h"
#include "msgbase/message_base.h"
#include "msgbase/message_header.h"
#include "support/digest.h"
#include "support/msgbase_fixture.h"
#include "util/coding.h"

namespace {

using testing_support::MakeHeader;
using testing_support::MessageBaseSpec;

constexpr size_t kHeaderDataStart = static_cast<size_t>(base_index::kEnd);
constexpr size_t kTextDataStart = 256;
constexpr size_t kRecord = 256;
constexpr size_t kFirstFree = 8;

using testing_support::Fnv1a;

int32_t Get(const std::string& bytes, size_t at) {
  return coding::DecodeInt32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

void Put(std::string& bytes, size_t at, int32_t value) {
  coding::EncodeInt32(reinterpret_cast<uint8_t*>(bytes.data()) + at, value);
}

// n lines of `length` letters; 249 letters and the line end fill a block.
std::vector<std::string> Lines(int n, size_t length) {
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) {
    std::string line(length, ' ');
    for (size_t j = 0; j < length; ++j) {
      line[j] = static_cast<char>('a' + (static_cast<size_t>(i) + j) % 26);
    }
    lines.push_back(line);
  }
  return lines;
}

// The announcement's lines as the poster writes them, of mixed lengths.
std::vector<std::string> Announcement(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) {
    if (i % 5 == 0) {
      lines.emplace_back();
    } else {
      lines.push_back("\\gy    Desc: \\grline " + std::to_string(i) + " of an announcement" +
                      std::string(static_cast<size_t>(i % 37), ' ') + "  wrapped at fifty");
    }
  }
  return lines;
}

class SaveImagesTest : public testing_support::MessageBaseTest {
 protected:
  std::string Path(const char* extension) { return BasePath("GENERAL", extension); }

  void Reopen() {
    CloseMessageBase(ActiveBase());
    ASSERT_TRUE(OpenBase("GENERAL"));
  }

  // Puts a record onto the head of a file's free list, as a node freeing it.
  static void Free(std::string& bytes, size_t dataStart, int32_t record) {
    size_t at = dataStart + static_cast<size_t>(record - 1) * kRecord;
    bytes[at] = static_cast<char>(255);
    Put(bytes, at + 2, Get(bytes, kFirstFree));
    Put(bytes, kFirstFree, record);
  }

  // What a node deleting a message that begins a thread without replies and
  // is addressed to no member does: out of both indexes and the message
  // chain, the counters down by one, the header and its text onto the free
  // lists (in chain order, so the lists come out scattered).
  void DeleteMessage(int32_t number) {
    auto base = ReadBase("GENERAL");
    const msgbase_check::StoredMessage* m = base.ByNumber(number);
    ASSERT_NE(m, nullptr);
    const MessageHeader& h = m->header;
    std::string hdr = testing_support::ReadFile(Path(".HDR"));
    std::string msg = testing_support::ReadFile(Path(".MSG"));
    auto at = [](int32_t record, size_t field) {
      return kHeaderDataStart + static_cast<size_t>(record - 1) * kRecord + field;
    };
    auto unlink = [&](int32_t indexPosition, int32_t key, size_t nextField) {
      size_t link = static_cast<size_t>(indexPosition) + 4 * static_cast<size_t>(IndexBucket(key));
      while (Get(hdr, link) != m->record) link = at(Get(hdr, link), nextField);
      Put(hdr, link, Get(hdr, at(m->record, nextField)));
    };
    unlink(base_index::kNumberIndexPosition, h.number, message_header::kNextByNumber);
    unlink(base_index::kStampIndexPosition, h.stamp, message_header::kNextByStamp);
    if (h.prevNumber != 0) {
      int32_t prev = base.ByNumber(h.prevNumber)->record;
      Put(hdr, at(prev, message_header::kNextNumber), h.nextNumber);
      Put(hdr, at(prev, message_header::kNextRecord), h.nextRecord);
    }
    if (h.nextNumber != 0) {
      Put(hdr, at(base.ByNumber(h.nextNumber)->record, message_header::kPrevNumber), h.prevNumber);
    }
    const size_t info = static_cast<size_t>(base_info::kPosition);
    Put(hdr, info + base_info::kMessageCount, base.info.messageCount - 1);
    if (base.info.firstNumber == h.number) Put(hdr, info + base_info::kFirstNumber, h.nextNumber);
    if (base.info.lastNumber == h.number) Put(hdr, info + base_info::kLastNumber, h.prevNumber);
    Free(hdr, kHeaderDataStart, m->record);
    for (int32_t b : m->blocks) Free(msg, kTextDataStart, b);
    testing_support::WriteFile(Path(".HDR"), hdr);
    testing_support::WriteFile(Path(".MSG"), msg);
  }

  // Another node grows a file by 16 records at the head of its list while
  // this one has the base open.
  void GrowElsewhere(const char* extension, size_t dataStart) {
    std::string bytes = testing_support::ReadFile(Path(extension));
    const int32_t count = static_cast<int32_t>((bytes.size() - dataStart) / kRecord);
    bytes.resize(dataStart + static_cast<size_t>(count) * kRecord);
    for (int32_t i = 1; i <= 16; ++i) {
      std::string rec(kRecord, '\0');
      rec[0] = static_cast<char>(255);
      Put(rec, 2, i < 16 ? count + i + 1 : Get(bytes, kFirstFree));
      bytes += rec;
    }
    Put(bytes, kFirstFree, count + 1);
    testing_support::WriteFile(Path(extension), bytes);
  }

  void SaveAll(const std::vector<std::string>& lines, int times,
               MessageHeader header = MakeHeader(), bool assignStamp = true) {
    for (int i = 0; i < times; ++i) Save(lines, header, 0, assignStamp);
  }
};

TEST_F(SaveImagesTest, FilesAfterTheSavesAreByteForByteThoseOfTheHost) {
  struct Scenario {
    const char* name;
    bool compress;
    std::function<void()> saves;
    uint64_t hdr, msg, mbr;
  };
  const std::vector<Scenario> scenarios = {
      {"one line into an empty base", false, [&] { Save({"hello"}); },
       0x2647d9fd74436b5dull, 0xc26b4a7958c31e1full, 0xaba14e142b478d60ull},
      {"no lines: nothing is saved", false, [&] { Save({}); },
       0x3126d21c70ce2feeull, 0x0148d5c57693326dull, 0xaba14e142b478d60ull},
      {"15 full blocks", false, [&] { Save(Lines(15, 249)); },
       0x2647d9fd74436b5dull, 0x7c60a8313869e11full, 0xaba14e142b478d60ull},
      {"16 full blocks: the list runs empty with the last", false, [&] { Save(Lines(16, 249)); },
       0x2647d9fd74436b5dull, 0x62c40a78a23ba4d8ull, 0xaba14e142b478d60ull},
      {"17 full blocks: one growth within the text", false, [&] { Save(Lines(17, 249)); },
       0x2647d9fd74436b5dull, 0x5286f33e39cefe1eull, 0xaba14e142b478d60ull},
      {"two blocks exactly, of lines of three lengths", false,
       [&] { Save({std::string(149, 'a'), std::string(249, 'b'), std::string(99, 'c')}); },
       0x2647d9fd74436b5dull, 0x65012b3e7cebb955ull, 0xaba14e142b478d60ull},
      {"400 lines", false, [&] { Save(Announcement(400)); },
       0x2647d9fd74436b5dull, 0x36791ae141df6dc1ull, 0xaba14e142b478d60ull},
      {"400 lines compressed", true, [&] { Save(Announcement(400)); },
       0x6281354e90ee06b4ull, 0x8f5e3fb12a4c34adull, 0xaba14e142b478d60ull},
      {"40 full blocks after 15 one-block saves", false,
       [&] {
         SaveAll({"earlier"}, 15);
         Save(Lines(40, 249));
       },
       0x0574f2ffb37729b8ull, 0xbebeead5156091acull, 0xaba14e142b478d60ull},
      {"free records scattered by deleted messages", false,
       [&] {
         Save({"one"});
         Save(Lines(3, 249));
         Save({"three"});
         Save(Announcement(30));
         Save(Lines(2, 249));
         Save({"six"});
         DeleteMessage(4);
         DeleteMessage(2);
         auto base = ReadBase("GENERAL");
         ASSERT_TRUE(base.whole()) << base.Report();
         Reopen();
         Save(Lines(20, 249));
         Save({"after"});
         Save(Announcement(12));
       },
       0xaf3856154a269613ull, 0x5e933739d3cb0d23ull, 0xaba14e142b478d60ull},
      {"files grown by another node between two saves", false,
       [&] {
         Save(Lines(3, 249));
         GrowElsewhere(".HDR", kHeaderDataStart);
         GrowElsewhere(".MSG", kTextDataStart);
         Save(Lines(30, 249));
         Save({"third"});
       },
       0xe90978f6f38ba44aull, 0xa4bf50e4947b29cbull, 0xaba14e142b478d60ull},
      {"replies and mail to members", false,
       [&] {
         MessageHeader first;
         Save({"to John"}, MakeHeader("JOHN"), 0, true, &first);
         Save({"answer to Alice"}, MakeHeader("ALICE"), first.stamp);
         Save(Lines(3, 249), MakeHeader("JOHN"));
         Save({"answer by number"}, MakeHeader("JOHN"), -1);
         Save({"to nobody known"}, MakeHeader("NOBODY"));
         Save(Announcement(40), MakeHeader("ALICE"), -2);
       },
       0xb7a3a6f0f2f999fbull, 0xccb74b2bbe60bca0ull, 0xe54e245e846630cfull},
      {"replies and mail to members, compressed", true,
       [&] {
         MessageHeader first;
         Save({"to John"}, MakeHeader("JOHN"), 0, true, &first);
         Save({"answer to Alice"}, MakeHeader("ALICE"), first.stamp);
         Save(Announcement(40), MakeHeader("JOHN"), -1);
       },
       0x6f6f1ca6d8f332b2ull, 0xb8821fae9957763eull, 0x7c6f8ac0892219c2ull},
      {"one minute: every stamp lowered past the taken ones", false,
       [&] {
         MessageHeader h = MakeHeader();
         h.stamp = 5000;
         SaveAll(Lines(2, 100), 40, h, false);
         SaveAll({"drawn"}, 40);
       },
       0x4cac98a1786559d1ull, 0xc4321d4106115dc5ull, 0xaba14e142b478d60ull},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    MessageBaseSpec layout{"GENERAL", s.compress};
    layout.members = {"JOHN", "ALICE"};
    UseBases({layout});
    ASSERT_TRUE(OpenBase("GENERAL"));
    std::srand(11);
    s.saves();
    CloseMessageBase(ActiveBase());
    auto base = ReadBase("GENERAL");
    EXPECT_TRUE(base.whole()) << base.Report();
    const uint64_t hdr = Fnv1a(testing_support::ReadFile(Path(".HDR")));
    const uint64_t msg = Fnv1a(testing_support::ReadFile(Path(".MSG")));
    const uint64_t mbr = Fnv1a(testing_support::ReadFile(Path(".MBR")));
    EXPECT_EQ(hdr, s.hdr);
    EXPECT_EQ(msg, s.msg);
    EXPECT_EQ(mbr, s.mbr);
  }
}

}  // namespace
