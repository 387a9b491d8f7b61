/*
 * Saves messages into real base files on disk and checks what comes back: the returned record
 * number, the caller's header, the console text, the lock depths and the .HDR, .MSG and .MBR files
 * as read again from disk. The fixture builds a base and opens it as the active one; a test saves
 * through it, then lets Whole() read the base and judge its consistency before looking at single
 * fields. Damage tests close the base, patch bytes, reopen it and expect either a run that ends
 * with code 2 or a save that leaves mail alone. Fakes put into dos::calls are global, so each test
 * that installs one puts the native call back.
 */
#include "msgbase/save_message.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/record_tree.h"
#include "msgbase/stamp.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "support/digest.h"
#include "support/msgbase_fixture.h"
#include "support/run_end.h"
#include "util/coding.h"

namespace {

using testing_support::FindHeaderLocked;
using testing_support::FindMemberLocked;
using testing_support::MakeHeader;
using testing_support::MakeText;
using testing_support::MessageBaseSpec;

// Holds what the tests share: one base in use at a time for most of them, reached through
// bases_.front(), so Whole() and PatchHeaderFile() need no name and look at the first base of the
// last layout set.
class SaveMessageTest : public testing_support::MessageBaseTest {
 protected:
  // Tests that loop over cases call this once per case and count on an empty base each time, since
  // they expect the first message to get number 1 and record 1 again.
  void Use(MessageBaseSpec layout, testing_support::HostBbs host = {}) {
    UseBases({layout}, host);
    ASSERT_TRUE(OpenBase(layout.name));
  }

  // Checks the whole base and answers it.
  msgbase_check::BaseContents Whole() {
    // Reads the files by name and not through the open MessageBase, so the check sees what was
    // stored and not what the saving side remembers.
    auto base = ReadBase(bases_.front().name);
    EXPECT_TRUE(base.whole()) << base.Report();
    return base;
  }

  // Overwrites four bytes in place and writes the whole file back; the position must lie at least
  // four bytes before the end of the file. Callers close the base first and reopen it afterwards,
  // so that the next save starts from the patched bytes.
  void PatchHeaderFile(size_t position, int32_t value) {
    std::string path = BasePath(bases_.front().name, ".HDR");
    std::string bytes = testing_support::ReadFile(path);
    coding::EncodeInt32(reinterpret_cast<uint8_t*>(bytes.data()) + position, value);
    testing_support::WriteFile(path, bytes);
  }
};

// Calls SaveMessage directly and not through the fixture's Save, because the header passed in is
// also a result: the save fills in number, stamp and thread fields, and those are compared with
// the stored record.
TEST_F(SaveMessageTest, FirstMessageIntoAnEmptyBase) {
  Use({"GENERAL"});
  auto text = MakeText({"Hello", "World"});
  MessageHeader header = MakeHeader("ALL", "KORRIDAN", "1 File(s) Hatched.");
  int32_t record = SaveMessage(ActiveBase(), *text, header, 0, true, true);
  EXPECT_EQ(console_, "Saving.");
  ASSERT_NE(record, 0);
  EXPECT_EQ(header.number, 1);
  EXPECT_EQ(header.prevNumber, 0);
  // A message that answers nothing is a thread of its own, so both thread fields hold its own
  // stamp.
  EXPECT_EQ(header.threadRoot, header.stamp);
  EXPECT_EQ(header.threadLast, header.stamp);
  // A depth left above zero would mean that the save returned while still holding a lock.
  EXPECT_EQ(ActiveBase().headerFile.lockDepth + ActiveBase().textFile.lockDepth +
                ActiveBase().memberFile.lockDepth,
            0);

  auto base = Whole();
  EXPECT_EQ(base.info.messageCount, 1);
  EXPECT_EQ(base.info.highestNumber, 1);
  EXPECT_EQ(base.info.firstNumber, 1);
  EXPECT_EQ(base.info.lastNumber, 1);
  ASSERT_EQ(base.messages.size(), 1u);
  const auto& m = base.messages[0];
  // The value returned by a save is the header's record number, not the message number; both
  // happen to be 1 here.
  EXPECT_EQ(m.record, record);
  EXPECT_EQ(m.lines, (std::vector<std::string>{"Hello", "World"}));
  EXPECT_EQ(m.header.fromName, "KORRIDAN");
  EXPECT_EQ(m.header.toName, "ALL");
  EXPECT_EQ(m.header.subject, "1 File(s) Hatched.");
  EXPECT_EQ(m.header.postedDate.year, 95);
  EXPECT_EQ(m.header.postedTime.minute, 37);
  EXPECT_EQ(m.header.stamp, header.stamp);
  EXPECT_EQ(m.header.firstBlock, header.firstBlock);
  // The caller's header is the header as stored.
  uint8_t mine[256], stored[256];
  // Encoding both headers compares every encoded field at once, including ones the checks above
  // don't name. The strings are built from a pointer range, so zero bytes don't end them early.
  EncodeMessageHeader(header, mine);
  EncodeMessageHeader(m.header, stored);
  EXPECT_EQ(std::string(mine, mine + 256), std::string(stored, stored + 256));
}

using testing_support::Fnv1a;

// What the saves leave in the files is what every node of the host writes;
// these digests were taken from saves known to be right, and any change of
// a byte of a save shows here.
TEST_F(SaveMessageTest, SavedBytesAreThoseEveryNodeWrites) {
  struct Case {
    bool compress;
    uint64_t hdr, msg, mbr;
  };
  // Compression changes the .HDR and .MSG digests, while the .MBR digest is the same in both rows:
  // how the text is stored does not reach the member file.
  const Case cases[] = {
      {false, 3986630409579959209ull, 8242534766989669681ull, 13981228292265535407ull},
      {true, 8850877322203499704ull, 13507004991769255320ull, 13981228292265535407ull},
  };
  for (const Case& c : cases) {
    MessageBaseSpec layout{"GENERAL", c.compress};
    layout.members = {"JOHN", "ALICE", "ZED"};
    Use(layout);
    // Stamps carry random bits, so the digests hold only for this seed. Seeding inside the loop
    // gives both cases the same starting point.
    std::srand(7);
    MessageHeader first;
    Save({"first", "    to John"}, MakeHeader("JOHN"), 0, true, &first);
    // 249 letters and the line end make 250, exactly one block of text. The reply names its parent
    // by stamp, the next one by number: -1 means message 1.
    Save({std::string(249, 'b')}, MakeHeader("ZED"), first.stamp);
    // Each 255-letter line needs 256 places with its line end, more than the 250 of a block, so
    // the text has to run on from block to block inside a line.
    Save({std::string(255, 'c'), std::string(255, 'd'), "e"}, MakeHeader("JOHN"), -1);
    // Brings the base to 23 messages, more than the 16 header records a base has after its first
    // save, so the files must grow again within the digest.
    for (int i = 0; i < 20; ++i) Save({"more " + std::to_string(i)}, MakeHeader("ALL"));
    CloseMessageBase(ActiveBase());
    Whole();
    EXPECT_EQ(Fnv1a(testing_support::ReadFile(BasePath("GENERAL", ".HDR"))), c.hdr) << c.compress;
    EXPECT_EQ(Fnv1a(testing_support::ReadFile(BasePath("GENERAL", ".MSG"))), c.msg) << c.compress;
    EXPECT_EQ(Fnv1a(testing_support::ReadFile(BasePath("GENERAL", ".MBR"))), c.mbr) << c.compress;
  }
}

// The chain is kept by number in both directions and by record forwards, so the older message must
// be rewritten when a newer one arrives: message 1 gets both the number and the record of message
// 2.
TEST_F(SaveMessageTest, SecondMessageJoinsTheChain) {
  Use({"GENERAL"});
  int32_t first = Save({"one"});
  int32_t second = Save({"two"});
  auto base = Whole();
  ASSERT_EQ(base.messages.size(), 2u);
  EXPECT_EQ(base.ByNumber(1)->header.nextNumber, 2);
  EXPECT_EQ(base.ByNumber(1)->header.nextRecord, second);
  EXPECT_EQ(base.ByNumber(1)->record, first);
  EXPECT_EQ(base.ByNumber(2)->header.prevNumber, 1);
  EXPECT_EQ(base.info.firstNumber, 1);
  EXPECT_EQ(base.info.lastNumber, 2);
}

TEST_F(SaveMessageTest, NumberThatIsTakenIsRaised) {
  Use({"GENERAL"});
  for (int i = 0; i < 42; ++i) Save({"message " + std::to_string(i + 1)});
  CloseMessageBase(ActiveBase());
  // With 41 as the highest number the next would be 42, which message 42 already has. The save
  // must go on to 43 and store that as the new highest. lastNumber still says 42, so the chain
  // continues from there.
  PatchHeaderFile(base_info::kPosition + base_info::kHighestNumber, 41);
  ASSERT_TRUE(OpenBase("GENERAL"));
  MessageHeader stored;
  Save({"after"}, MakeHeader(), 0, true, &stored);
  EXPECT_EQ(stored.number, 43);
  auto base = Whole();
  EXPECT_EQ(base.info.highestNumber, 43);
  EXPECT_EQ(base.ByNumber(43)->header.prevNumber, 42);
  EXPECT_EQ(base.ByNumber(43)->lines, std::vector<std::string>{"after"});
}

// The stamp is given in the header and assignStamp is false, so three saves ask for the same key.
// The first keeps it, the second finds it taken and gets one less, the third finds two taken and
// gets two less.
TEST_F(SaveMessageTest, StampThatIsTakenIsLowered) {
  Use({"GENERAL"});
  const int32_t stamp = 1128125061;
  std::vector<int32_t> stored;
  for (int i = 0; i < 3; ++i) {
    MessageHeader h = MakeHeader();
    h.stamp = stamp;
    MessageHeader out;
    Save({"x"}, h, 0, false, &out);
    stored.push_back(out.stamp);
  }
  EXPECT_EQ(stored, (std::vector<int32_t>{stamp, stamp - 1, stamp - 2}));
  auto base = Whole();
  EXPECT_EQ(base.ByNumber(3)->header.stamp, stamp - 2);
}

// CountingRead is a plain function without a context argument, so the handle it watches and its
// count live at namespace scope. A test sets both before it installs the function.
dos::Handle countedHandle = dos::kNoHandle;
int countedReads = 0;

// Passes each read on to the native call unchanged, so the save behaves as usual; only reads of
// the watched handle are counted, which keeps the text and member files out of the number.
int CountingRead(dos::Handle h, int64_t pos, void* buf, size_t count, size_t* done) {
  if (h == countedHandle) ++countedReads;
  return dos::NativeCalls().read(h, pos, buf, count, done);
}

// Saves of one minute lower their stamps past every stamp the earlier ones
// took; the search reads a header at most once, and the headers of a run
// of records together.
TEST_F(SaveMessageTest, StampSearchReadsTheTakenStampsInRuns) {
  Use({"GENERAL"});
  const int32_t stamp = 1128125061;
  constexpr int kTaken = 100;
  MessageHeader h = MakeHeader();
  h.stamp = stamp;
  // Takes the 100 stamps from stamp down to stamp - 99, so the save that is counted has to pass
  // all of them and ends at stamp - 100.
  for (int i = 0; i < kTaken; ++i) Save({"x"}, h, 0, false);
  countedHandle = ActiveBase().headerFile.file.handle;
  countedReads = 0;
  dos::calls.read = &CountingRead;
  MessageHeader out;
  Save({"one more"}, h, 0, false, &out);
  // Put back before the checks, so that the later reads of this test and of other tests are not
  // counted.
  dos::calls.read = dos::NativeCalls().read;
  EXPECT_EQ(out.stamp, stamp - kTaken);
  // Besides the search: BaseInfo, the file header, the indexes, the
  // previous message.
  EXPECT_LT(countedReads, kTaken / 10);
  Whole();
}

// The fields lie side by side, random bits lowest. The first value is 8 * 2^27 (the year's part
// for 95) + 6 * 2^23 (month) + 15 * 2^18 (day) + 14 * 2^13 (hour) + 37 * 2^7 (minute) + 5 (random)
// = 1128125061. Within a month, a later minute therefore gives a larger stamp.
TEST(StampTest, PacksDateTimeAndRandomBits) {
  EXPECT_EQ(StampFor({95, 6, 15}, {14, 37}, 5), 1128125061);
  EXPECT_EQ(StampFor({0, 1, 1}, {0, 0}, 0), 1216610304);
  // The year's part for 10 is 19, which sets the top bit: the packed pattern is 0x99950480,
  // negative as an int32_t. Its negation 0x666AFB80 is positive, as index keys have to be.
  EXPECT_EQ(StampFor({10, 3, 5}, {8, 9}, 0), 0x666AFB80);  // negative pattern, negated
  MessageHeader h = MakeHeader();
  for (int i = 0; i < 50; ++i) {
    int32_t s = MakeStamp(h);
    // Clears the low seven bits, the random part, so that 50 different draws can be compared with
    // the one value the date and time give.
    EXPECT_EQ(s & ~int32_t{127}, StampFor(h.postedDate, h.postedTime, 0));
  }
}

// A reply goes behind the replies its parent already has and ahead of what follows the parent's
// branch. D is saved last but answers B, so the order is A, B, D, C.
TEST_F(SaveMessageTest, RepliesFollowTheirParentInThreadOrder) {
  Use({"GENERAL"});
  MessageHeader a, b, c, d;
  Save({"A"}, MakeHeader(), 0, true, &a);
  Save({"B"}, MakeHeader(), a.stamp, true, &b);
  Save({"C"}, MakeHeader(), a.stamp, true, &c);
  // A negative reply target is a message number, a positive one a stamp, and 0 means no reply.
  Save({"D"}, MakeHeader(), -b.number, true, &d);  // by number
  auto base = Whole();
  EXPECT_EQ(msgbase_check::ThreadOrder(base, a.stamp),
            (std::vector<int32_t>{a.stamp, b.stamp, d.stamp, c.stamp}));
  const MessageHeader& ha = base.ByStamp(a.stamp)->header;
  const MessageHeader& hb = base.ByStamp(b.stamp)->header;
  // Only direct replies count: B and C for A, while D counts for B. For the same reason A's
  // threadLast is C, although D was saved later. The root, however, is A's stamp in all four.
  EXPECT_EQ(ha.replyCount, 2);
  EXPECT_EQ(ha.threadLast, c.stamp);
  EXPECT_EQ(hb.replyCount, 1);
  EXPECT_EQ(hb.threadLast, d.stamp);
  for (int32_t s : {a.stamp, b.stamp, c.stamp, d.stamp}) {
    EXPECT_EQ(base.ByStamp(s)->header.threadRoot, a.stamp);
  }
  EXPECT_EQ(base.ByStamp(d.stamp)->header.parentStamp, b.stamp);
}

// Neither stamp 12345 nor number 99 exists. A missing parent does not refuse the save; the message
// is stored as the start of its own thread, with parentStamp 0 and not the stamp that was asked
// for.
TEST_F(SaveMessageTest, ReplyToAMissingMessageBeginsAThread) {
  Use({"GENERAL"});
  MessageHeader a;
  Save({"A"}, MakeHeader(), 12345, true, &a);
  Save({"B"}, MakeHeader(), -99);
  auto base = Whole();
  EXPECT_EQ(a.threadRoot, a.stamp);
  EXPECT_EQ(a.parentStamp, 0);
}

TEST_F(SaveMessageTest, MailOfAMember) {
  MessageBaseSpec layout{"GENERAL"};
  const std::string longName = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25
  layout.members = {"MARGO", "ALICE", "ZED", "JOHN DOE", longName};
  Use(layout);
  MessageHeader first, second, third, all;
  // The name is written in mixed case here and in capitals below; both must reach the same member,
  // whose mail list then holds the two messages from oldest to newest.
  int32_t r1 = Save({"1"}, MakeHeader("John Doe"), 0, true, &first);
  Save({"to everybody"}, MakeHeader("ALL"), 0, true, &all);
  int32_t r2 = Save({"2"}, MakeHeader("JOHN DOE"), 0, true, &second);
  // An addressee of more than 25 characters is known by its first 25.
  MessageHeader longTo = MakeHeader();
  // The first 25 letters, a to y, match the member once case is ignored; the z and the words after
  // it must not keep the member from being found.
  longTo.toName = "abcdefghijklmnopqrstuvwxyz and more";
  Save({"3"}, longTo, 0, true, &third);

  auto base = Whole();
  const auto* john = base.Member("JOHN DOE");
  ASSERT_NE(john, nullptr);
  EXPECT_EQ(john->member.firstMail, first.number);
  EXPECT_EQ(john->member.lastMail, second.number);
  EXPECT_EQ(john->mail, (std::vector<int32_t>{first.number, second.number}));
  const MessageHeader& h1 = base.ByNumber(first.number)->header;
  // The older mail is rewritten with both the number and the record of the newer one, while the
  // newer one points back by number.
  EXPECT_EQ(h1.mailNewer, second.number);
  EXPECT_EQ(h1.mailNewerRecord, r2);
  EXPECT_EQ(base.ByNumber(second.number)->header.mailOlder, first.number);
  EXPECT_EQ(base.ByNumber(second.number)->record, r2);
  EXPECT_NE(r1, r2);
  const auto* longMember = base.Member(longName);
  ASSERT_NE(longMember, nullptr);
  EXPECT_EQ(longMember->mail, std::vector<int32_t>{third.number});
  // No member of this base is called ALL, so the message between the two mails stays out of every
  // mail list and its three mail fields remain 0.
  EXPECT_EQ(all.mailOlder + all.mailNewer + all.mailNewerRecord, 0);
  EXPECT_EQ(base.Member("ALICE")->member.lastMail, 0);
}

// Every step of a save works on the base it is given, not on the run's
// base: with another base open there, that one stays as it was.
TEST_F(SaveMessageTest, SavesIntoTheBaseItIsGiven) {
  // Both bases have the same member, so a step that turned to the active base by mistake would
  // find a JOHN DOE there too and change FILES instead of failing.
  MessageBaseSpec general{"GENERAL"};
  general.members = {"JOHN DOE"};
  MessageBaseSpec files{"FILES"};
  files.members = {"JOHN DOE"};
  UseBases({general, files});
  ASSERT_TRUE(OpenBase("FILES"));
  const std::string filesHdr = testing_support::ReadFile(BasePath("FILES", ".HDR"));
  const std::string filesMbr = testing_support::ReadFile(BasePath("FILES", ".MBR"));

  MessageBase other;
  // The three shared files are initialised before OpenMessageBase is given the base, since this
  // one is a local object and not the run's own.
  InitSharedFile(other.headerFile);
  InitSharedFile(other.textFile);
  InitSharedFile(other.memberFile);
  ASSERT_TRUE(OpenMessageBase("GENERAL", other, kAllBaseFiles));
  MessageHeader first = MakeHeader("JOHN DOE");
  auto text = MakeText({"one"});
  ASSERT_NE(SaveMessage(other, *text, first, 0, false, true), 0);
  MessageHeader reply = MakeHeader("JOHN DOE");
  text = MakeText({"two"});
  // Answers the first message by the stamp that the first save wrote into the caller's header.
  // Having the same addressee, it also makes the save update reply links, mail links and the
  // member record in one go.
  ASSERT_NE(SaveMessage(other, *text, reply, first.stamp, false, true), 0);
  MessageHeader found;
  EXPECT_NE(FindHeaderLocked(other, BaseIndex::NumberIndex, reply.number, &found), 0);
  MemberRecord member;
  EXPECT_NE(FindMemberLocked(other, "john doe", &member), 0);
  EXPECT_EQ(member.lastMail, reply.number);
  CloseMessageBase(other);

  auto base = ReadBase("GENERAL");
  EXPECT_TRUE(base.whole()) << base.Report();
  EXPECT_EQ(base.info.messageCount, 2);
  EXPECT_EQ(base.Member("JOHN DOE")->mail, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(base.ByNumber(1)->header.replyCount, 1);
  // FILES was open the whole time; its header and member files must match the copies taken before
  // the saves, and its lock depths must be 0.
  EXPECT_EQ(testing_support::ReadFile(BasePath("FILES", ".HDR")), filesHdr);
  EXPECT_EQ(testing_support::ReadFile(BasePath("FILES", ".MBR")), filesMbr);
  EXPECT_EQ(ActiveBase().headerFile.lockDepth + ActiveBase().textFile.lockDepth +
                ActiveBase().memberFile.lockDepth,
            0);
}

TEST_F(SaveMessageTest, MoreThan1024MessagesShareBuckets) {
  Use({"GENERAL"});
  for (int i = 1; i <= 1100; ++i) {
    // A minute of its own for each message, so that stamps rarely clash.
    MessageHeader h = MakeHeader();
    // Minute i of the day: message 61 is posted at 1:01 and message 1100 at 18:20. The day would
    // move on only from i = 1440, so it stays 1 here.
    h.postedTime = {static_cast<uint8_t>(i / 60 % 24), static_cast<uint8_t>(i % 60)};
    h.postedDate.day = static_cast<uint8_t>(1 + i / 1440);
    Save({"message " + std::to_string(i)}, h);
  }
  auto base = Whole();
  ASSERT_EQ(base.messages.size(), 1100u);
  EXPECT_EQ(base.info.messageCount, 1100);
  // Bucket 1 holds 1025, then 1: the larger key first.
  const int32_t r1025 = base.ByNumber(1025)->record;
  // Number 1025 is 1024 + 1 and falls into the bucket of number 1. As a chain descends, the newer
  // message becomes the head and links on to the older one.
  EXPECT_EQ(ReadIndexHead(ActiveBase(), BaseIndex::NumberIndex, 1), r1025);
  EXPECT_EQ(base.ByNumber(1025)->header.nextByNumber, base.ByNumber(1)->record);
  EXPECT_EQ(base.ByNumber(1100)->lines, std::vector<std::string>{"message 1100"});
  MessageHeader found;
  // Finding number 1 needs a step past 1025. Number 2049 = 2 * 1024 + 1 belongs to the same bucket
  // but was never saved, so its lookup answers 0.
  EXPECT_EQ(FindHeaderLocked(ActiveBase(), BaseIndex::NumberIndex, 1, &found), base.ByNumber(1)->record);
  EXPECT_EQ(found.number, 1);
  EXPECT_EQ(FindHeaderLocked(ActiveBase(), BaseIndex::NumberIndex, 2049, &found), 0);
}

// The lines mix colour codes, long runs of one character, double and leading spaces and an empty
// line. Reading the base back must return them unchanged, while storedLines shows the form in the
// file: the 34 characters of the second line take four bytes.
TEST_F(SaveMessageTest, CompressedBaseStoresEncodedLines) {
  Use({"PACKED", true});
  std::vector<std::string> lines = {"\\gyThe following were hatched into the \\whKV_HUB\\gy on _",
                                    std::string(32, 'x') + " z",
                                    "",
                                    "     end",
                                    "Hello  world  --------------------  and you"};
  Save(lines);
  auto base = Whole();
  ASSERT_EQ(base.messages.size(), 1u);
  EXPECT_EQ(base.messages[0].lines, lines);
  EXPECT_EQ(base.messages[0].storedLines[1], std::string("\x02\x01\xf8\xfa"));
}

TEST_F(SaveMessageTest, TextWithoutLinesChangesNothing) {
  Use({"GENERAL"});
  // An earlier message gives the files real contents, so an empty save that took a record, raised
  // a counter or grew a file would show in the comparison.
  Save({"before"});
  std::string hdr = testing_support::ReadFile(BasePath("GENERAL", ".HDR"));
  std::string msg = testing_support::ReadFile(BasePath("GENERAL", ".MSG"));
  EXPECT_EQ(Save({}), 0);
  EXPECT_EQ(testing_support::ReadFile(BasePath("GENERAL", ".HDR")), hdr);
  EXPECT_EQ(testing_support::ReadFile(BasePath("GENERAL", ".MSG")), msg);
  EXPECT_EQ(ActiveBase().headerFile.lockDepth + ActiveBase().textFile.lockDepth, 0);
}

// The handle whose region locks the fake refuses.
dos::Handle refusedHandle = dos::kNoHandle;

// Returns 33, the number that the expected console lines repeat, for the one handle and passes
// other handles on, so a single file's lock fails while the rest of the save works normally.
int RefuseOneHandle(dos::Handle h, dos::LockMode mode, int64_t pos, int64_t len) {
  if (h == refusedHandle) return 33;
  return dos::NativeCalls().lock(h, mode, pos, len);
}

TEST_F(SaveMessageTest, RefusedLocksSaveNothingOrNoMail) {
  struct Case {
    const char* name;
    // A pointer to member and not a handle, because the handle is known only after the base has
    // been opened for the case.
    SharedFile MessageBase::*file;
    const char* line;
  };
  const Case cases[] = {
      {"header file", &MessageBase::headerFile, "LOCK Error 33 on file MSG\\GENERAL.HDR"},
      {"text file", &MessageBase::textFile, "LOCK Error 33 on file MSG\\GENERAL.MSG"},
  };
  testing_support::HostBbs host;
  host.config.NodeCount = 2;
  MessageBaseSpec layout{"GENERAL"};
  layout.members = {"JOHN"};
  for (const Case& c : cases) {
    Use(layout, host);
    Save({"first"});
    std::string hdr = testing_support::ReadFile(BasePath("GENERAL", ".HDR"));
    refusedHandle = (ActiveBase().*c.file).file.handle;
    dos::calls.lock = &RefuseOneHandle;
    console_.clear();
    // Answers 0, the value for nothing saved, whichever of the two files refuses. The header file
    // must be unchanged, and no lock may be left on the file that did grant one.
    EXPECT_EQ(Save({"refused"}, MakeHeader("JOHN")), 0) << c.name;
    dos::calls.lock = dos::NativeCalls().lock;
    EXPECT_NE(console_.find(c.line), std::string::npos) << c.name << ": " << console_;
    EXPECT_EQ(testing_support::ReadFile(BasePath("GENERAL", ".HDR")), hdr) << c.name;
    EXPECT_EQ(ActiveBase().headerFile.lockDepth + ActiveBase().textFile.lockDepth, 0) << c.name;
    // The depth checked above is only this process's own count; a second process taking the lock
    // shows that the operating system has released it as well.
    EXPECT_TRUE(testing_support::OtherProcessCanLock("MSG\\GENERAL.HDR")) << c.name;
  }

  // Without the member file's lock the message is saved without mail.
  Use(layout, host);
  // The member file is treated differently from the other two: its lock is needed for mail only,
  // so the save succeeds and JOHN's lastMail stays 0.
  refusedHandle = ActiveBase().memberFile.file.handle;
  dos::calls.lock = &RefuseOneHandle;
  MessageHeader stored;
  EXPECT_NE(Save({"no mail"}, MakeHeader("JOHN"), 0, true, &stored), 0);
  dos::calls.lock = dos::NativeCalls().lock;
  auto base = ReadBase("GENERAL");
  EXPECT_EQ(base.Member("JOHN")->member.lastMail, 0);
  EXPECT_EQ(base.ByNumber(stored.number)->header.mailOlder, 0);
}

TEST_F(SaveMessageTest, BaseOpenedWithoutMembersSavesWithoutMail) {
  testing_support::HostBbs host;
  host.config.NodeCount = 2;
  MessageBaseSpec layout{"GENERAL"};
  layout.members = {"JOHN"};
  UseBases({layout}, host);
  // Opens the header and text files only. JOHN exists on disk, but the save cannot look him up
  // through this base, so the message is stored without mail links and his record stays unchanged.
  ASSERT_TRUE(OpenMessageBase("GENERAL", ActiveBase(), {BaseFile::HeaderFile, BaseFile::TextFile}));
  MessageHeader stored;
  EXPECT_NE(Save({"hello"}, MakeHeader("JOHN"), 0, true, &stored), 0);
  EXPECT_EQ(stored.mailOlder, 0);
  EXPECT_EQ(ReadBase("GENERAL").Member("JOHN")->member.lastMail, 0);
}

// Damage of the member tree is found before the save writes anything: the
// .HDR and .MSG files stay as they were, byte for byte.
TEST_F(SaveMessageTest, DamagedMemberTreeStopsTheSaveBeforeItsFirstWrite) {
  struct Case {
    const char* name;
    int32_t right;  // JOHN's right link, on the way to ZED
  };
  // Link 1 makes JOHN his own right child, so an unguarded search for ZED would go round for ever;
  // link 99 points past the three records. Both must end in the same READ error.
  const Case cases[] = {{"link back to the root", 1}, {"link beyond the records", 99}};
  testing_support::HostBbs host;
  host.config.NodeCount = 2;
  MessageBaseSpec layout{"GENERAL"};
  layout.members = {"JOHN", "ALICE", "ZED"};  // records 1, 2, 3; JOHN is the root
  for (const Case& c : cases) {
    Use(layout, host);
    Save({"one"}, MakeHeader("ALICE"));
    CloseMessageBase(ActiveBase());
    std::string mbrPath = BasePath("GENERAL", ".MBR");
    std::string mbr = testing_support::ReadFile(mbrPath);
    // JOHN is record 1 and so begins at memberDataStart; adding kRight reaches his right link. ZED
    // sorts after JOHN, so the search for him has to follow it.
    coding::EncodeInt32(reinterpret_cast<uint8_t*>(mbr.data()) + layout.memberDataStart +
                            tree_node::kRight,
                        c.right);
    testing_support::WriteFile(mbrPath, mbr);
    // Copied after the earlier save and before the failing one, so the comparison shows just what
    // the failing save wrote.
    const std::string hdr = testing_support::ReadFile(BasePath("GENERAL", ".HDR"));
    const std::string msg = testing_support::ReadFile(BasePath("GENERAL", ".MSG"));
    ASSERT_TRUE(OpenBase("GENERAL"));
    console_.clear();
    auto end = testing_support::ExpectRunEnd([&] { Save({"two"}, MakeHeader("Zed")); });
    EXPECT_EQ(end.code, 2) << c.name;
    EXPECT_NE(console_.find("READ Error 100 on file MSG\\GENERAL.MBR"), std::string::npos)
        << c.name << ": " << console_;
    // EXPECT_TRUE on the comparison keeps a failure from printing two whole binary files, as
    // EXPECT_EQ would.
    EXPECT_TRUE(testing_support::ReadFile(BasePath("GENERAL", ".HDR")) == hdr) << c.name;
    EXPECT_TRUE(testing_support::ReadFile(BasePath("GENERAL", ".MSG")) == msg) << c.name;
    EXPECT_TRUE(testing_support::ReadFile(mbrPath) == mbr) << c.name;
    for (const char* ext : {".HDR", ".MSG", ".MBR"}) {
      EXPECT_TRUE(testing_support::OtherProcessCanLock(std::string("MSG\\GENERAL") + ext))
          << ext << ", " << c.name;
    }
    MessageBaseStartup();  // the exit step ran
  }
}

TEST_F(SaveMessageTest, DamagedIndexChainsEndTheRun) {
  struct Case {
    const char* name;
    size_t position;  // a field of the .HDR file
    int32_t value;
  };
  // Message 1 lies in record 1 of a file whose records start at 8332.
  const size_t record1 = base_index::kEnd;
  // Looking for number 1 starts at head 1, four bytes a head. The first case sends it to record
  // 999, which the file does not have. In the second, message 1 is renumbered 1025, which still
  // belongs to bucket 1 but is not the number sought, so the walk goes on along its link.
  const Case cases[] = {
      {"bucket head out of range", base_index::kNumberIndexPosition + 4 * 1, 999},
      {"chain comes back to itself", record1 + message_header::kNumber, 1025},
  };
  for (const Case& c : cases) {
    Use({"GENERAL"});
    Save({"one"});
    CloseMessageBase(ActiveBase());
    PatchHeaderFile(c.position, c.value);
    // Links record 1 to itself. Since 1025 is above the sought 1, the walk keeps moving and meets
    // the same record again; it has to notice this instead of looping.
    if (c.value == 1025) PatchHeaderFile(record1 + message_header::kNextByNumber, 1);
    ASSERT_TRUE(OpenBase("GENERAL"));
    console_.clear();
    // While this object lives, the end of a run arrives as a RunEnded exception, so the test can
    // check the exit code. ADD_FAILURE is reached only if the lookup returned normally.
    testing_support::CatchRunEnd catcher;
    MessageHeader h;
    try {
      FindHeaderLocked(ActiveBase(), BaseIndex::NumberIndex, 1, &h);
      ADD_FAILURE() << c.name << ": the walk ended";
    } catch (const testing_support::RunEnded& e) {
      EXPECT_EQ(e.code, 2) << c.name;
    }
    EXPECT_NE(console_.find("READ Error 100 on file MSG\\GENERAL.HDR"), std::string::npos)
        << c.name << ": " << console_;
    EXPECT_FALSE(ActiveBase().headerFile.isOpen) << c.name;
    MessageBaseStartup();  // the exit step ran; put it back for the next case
  }
}

}  // namespace

// Keys are positive; a damaged counter that would give a message a number
// below 1 must not reach a bucket head below the indexes (inside BaseInfo).
TEST_F(SaveMessageTest, KeysBelowOneNeverReachTheIndexes) {
  Use({"GENERAL"});
  Save({"one"});
  MessageHeader h;
  // The lookup answers "not found" for keys below 1 and the run goes on; only the save further
  // down, which would have to store such a key, ends it.
  EXPECT_EQ(FindHeaderLocked(ActiveBase(), BaseIndex::NumberIndex, 0, &h), 0);
  EXPECT_EQ(FindHeaderLocked(ActiveBase(), BaseIndex::StampIndex, -1025, &h), 0);
  CloseMessageBase(ActiveBase());
  // Message -1 would hang in bucket -1, whose head lies in BaseInfo.
  PatchHeaderFile(base_info::kPosition + base_info::kHighestNumber, -2);
  // Taken after the patch, so the damaged counter itself is part of what must stay the same.
  std::string before = testing_support::ReadFile(BasePath("GENERAL", ".HDR"));
  ASSERT_TRUE(OpenBase("GENERAL"));
  console_.clear();
  testing_support::CatchRunEnd catcher;
  try {
    Save({"two"});
    ADD_FAILURE() << "the save went through";
  } catch (const testing_support::RunEnded& e) {
    EXPECT_EQ(e.code, 2);
  }
  EXPECT_NE(console_.find("READ Error 100 on file MSG\\GENERAL.HDR"), std::string::npos)
      << console_;
  std::string after = testing_support::ReadFile(BasePath("GENERAL", ".HDR"));
  // BaseInfo and both indexes are as they were (the file header's free list
  // may have given up the record the header was to take).
  const size_t from = base_info::kPosition;
  EXPECT_TRUE(after.compare(from, base_index::kEnd - from, before, from,
                            base_index::kEnd - from) == 0);
  MessageBaseStartup();
}

// Every field a save relies on is read before its first write, and when
// they disagree the save stops with the READ error of the file they are
// in, one standard-error line says what is damaged, and the three files
// are as they were, byte for byte. The base: message 1 (record 1, to JOHN),
// header records 2-16 and text blocks 2-16 free; the save is of message 2.
TEST_F(SaveMessageTest, DamageFoundByTheSavesReadsStopsItBeforeAnyWrite) {
  constexpr size_t kRecord1 = base_index::kEnd;
  constexpr size_t kInfo = base_info::kPosition;
  auto numberHead = [](int32_t bucket) { return base_index::kNumberIndexPosition + 4 * bucket; };
  // Records count from 1 and are 256 bytes long, so record 2 begins 256 bytes after record 1.
  auto headerField = [](int32_t record, size_t field) {
    return kRecord1 + static_cast<size_t>(record - 1) * 256 + field;
  };
  // One four-byte value to write into one of the files. A case may need several, since some damage
  // shows only when a chain is otherwise believable.
  struct Patch {
    const char* ext;
    size_t position;
    int32_t value;
  };
  struct Case {
    const char* name;
    std::vector<Patch> patches;
    const char* said;  // in the standard-error line
    bool reply = false;  // the save answers message 1
  };
  // Message 2 belongs in number bucket 2, empty until a patch points it at a record. To pass as a
  // member of that bucket, record 1 is renumbered 1026 = 1024 + 2; left at 1 it is itself the
  // error. Record 3 becomes 2050 = 2 * 1024 + 2, larger than the 1026 before it, so the chain does
  // not descend. Its value 0x00080200 is stored low byte first: 0 for the status, then 0x802 for
  // the number. Free records carry 255 in that first byte and their link at offset 2.
  const Case cases[] = {
      {"another bucket's head names the free record",
       {{".HDR", numberHead(700), 2}}, "bucket 700 names record 2, which is free"},
      {"the walked chain leads to the free record",
       {{".HDR", numberHead(2), 1},
        {".HDR", headerField(1, message_header::kNumber), 1026},
        {".HDR", headerField(1, message_header::kNextByNumber), 2}},
       "which the save is to take"},
      {"the walked chain leads to a record marked free",
       {{".HDR", numberHead(2), 3}}, "leads to record 3, which is marked 255"},
      {"the walked chain holds a key of another bucket",
       {{".HDR", numberHead(2), 1}}, "whose key 1 belongs elsewhere"},
      {"the walked chain's keys do not descend",
       {{".HDR", numberHead(2), 1},
        {".HDR", headerField(1, message_header::kNumber), 1026},
        {".HDR", headerField(1, message_header::kNextByNumber), 3},
        // Record 3 made a message numbered 2050: status 0, number 0x802.
        {".HDR", headerField(3, 0), 0x00080200}},
       "whose key 2050 follows 1026 (not descending)"},
      {"the free header record leads out of the file",
       {{".HDR", headerField(2, 2), 9999}}, "free list leads to record 9999"},
      {"the free list leads to the message in use",
       {{".HDR", 8, 1}}, "free list leads to record"},
      {"a free text block marked as text",
       {{".MSG", 256 + 256, 0x00030001}}, "which is marked 1 (in use)"},
      {"firstNumber 0 in a base with a newest message",
       {{".HDR", kInfo + base_info::kFirstNumber, 0}}, "firstNumber 0, lastNumber 1 disagree"},
      {"highestNumber leaves no number to give",
       {{".HDR", kInfo + base_info::kHighestNumber, INT32_MAX}}, "disagree"},
      {"lastNumber names no message",
       {{".HDR", kInfo + base_info::kLastNumber, 5}}, "lastNumber 5 is not in the NumberIndex"},
      {"the newest message links on to another",
       {{".HDR", headerField(1, message_header::kNextNumber), 9}}, "links on to message 9"},
      {"an empty chain in a base whose index holds a message",
       {{".HDR", kInfo + base_info::kFirstNumber, 0},
        {".HDR", kInfo + base_info::kLastNumber, 0},
        {".HDR", kInfo + base_info::kHighestNumber, 5}},
       "NumberIndex bucket 1 names record 1"},
      {"the parent's latest reply is no message",
       {{".HDR", headerField(1, message_header::kThreadLast), 12345}},
       "threadLast 12345 is no message's stamp", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageBaseSpec layout{"GENERAL"};
    layout.members = {"JOHN"};
    Use(layout);
    MessageHeader first;
    Save({"one"}, MakeHeader("JOHN"), 0, true, &first);
    CloseMessageBase(ActiveBase());
    std::string file;
    for (const Patch& patch : c.patches) {
      std::string path = BasePath("GENERAL", patch.ext);
      std::string bytes = testing_support::ReadFile(path);
      coding::EncodeInt32(reinterpret_cast<uint8_t*>(bytes.data()) + patch.position, patch.value);
      testing_support::WriteFile(path, bytes);
      // The patches of a case all go to one file, so the last extension names the file the error
      // message has to mention.
      file = patch.ext;
    }
    // Collected after the patches, with the three files joined in a fixed order, so one comparison
    // covers them all.
    std::string before;
    for (const char* ext : {".HDR", ".MSG", ".MBR"}) {
      before += testing_support::ReadFile(BasePath("GENERAL", ext));
    }
    ASSERT_TRUE(OpenBase("GENERAL"));
    console_.clear();
    std::string notes;
    console::SetNoteCapture(&notes);
    // Only the case about the parent's latest reply answers message 1; that makes the save follow
    // threadLast, which a message without a parent gives it no reason to do.
    auto end = testing_support::ExpectRunEnd(
        [&] { Save({"two"}, MakeHeader("JOHN"), c.reply ? first.stamp : 0); });
    // Ends the capture while notes still exists; the string belongs to this pass of the loop.
    console::SetNoteCapture(nullptr);
    EXPECT_EQ(end.code, 2);
    EXPECT_NE(console_.find("READ Error 100 on file MSG\\GENERAL" + file), std::string::npos)
        << console_;
    EXPECT_NE(notes.find("MSG\\GENERAL" + file + " is damaged: "), std::string::npos) << notes;
    EXPECT_NE(notes.find(c.said), std::string::npos) << notes;
    std::string after;
    for (const char* ext : {".HDR", ".MSG", ".MBR"}) {
      after += testing_support::ReadFile(BasePath("GENERAL", ext));
    }
    EXPECT_TRUE(after == before) << "the save wrote";
    MessageBaseStartup();
  }
}

// A member's mail fields never stop a save: a newest mail that is not in
// the base (removed, or renumbered to one past the highest number) links
// no mail, and the member is left as it was. Only lastMail 0 begins the
// member's mail with the new message.
TEST_F(SaveMessageTest, AStaleMailPointerLinksNoMailAndLeavesTheMember) {
  struct Case {
    const char* name;
    int32_t firstMail, lastMail;
    bool linked;
  };
  // One message is in the base, so the new one becomes number 2. The second case is the subtle
  // one: lastMail 2 names nothing yet, but would match the new message itself once it is stored
  // and link it to itself. In the last case firstMail 1 is ignored, because lastMail 0 alone means
  // that the member has no mail.
  const Case cases[] = {
      {"newest mail removed", 1, 77, false},
      {"newest mail one past the highest number", 2, 2, false},
      {"newest mail far beyond every number", 1, 1 << 24, false},
      {"oldest mail without a newest", 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageBaseSpec layout{"GENERAL"};
    // ALL is an ordinary member name here and receives mail like others. SYSOP is not a member, so
    // message 1 belongs to nobody's mail.
    layout.members = {"ALL"};
    Use(layout);
    Save({"one"}, MakeHeader("SYSOP"));
    CloseMessageBase(ActiveBase());
    std::string path = BasePath("GENERAL", ".MBR");
    std::string mbr = testing_support::ReadFile(path);
    auto* all = reinterpret_cast<uint8_t*>(mbr.data()) + layout.memberDataStart;
    coding::EncodeInt32(all + member_record::kFirstMail, c.firstMail);
    coding::EncodeInt32(all + member_record::kLastMail, c.lastMail);
    testing_support::WriteFile(path, mbr);
    ASSERT_TRUE(OpenBase("GENERAL"));
    MessageHeader stored;
    ASSERT_NE(Save({"to all"}, MakeHeader("ALL"), 0, true, &stored), 0);
    EXPECT_EQ(stored.number, 2);
    EXPECT_EQ(stored.mailOlder, 0);
    auto base = ReadBase("GENERAL");
    const auto* member = base.Member("ALL");
    ASSERT_NE(member, nullptr);
    if (c.linked) {
      // The leftover firstMail 1 must be replaced: the new message is both the oldest and the
      // newest mail.
      EXPECT_EQ(member->member.firstMail, 2);
      EXPECT_EQ(member->member.lastMail, 2);
    } else {
      EXPECT_TRUE(testing_support::ReadFile(path) == mbr) << "the member changed";
    }
    ASSERT_NE(base.ByNumber(1), nullptr);
    // Message 1 must not gain a newer mail in any of the cases, even where firstMail names it. The
    // chain by number is separate and still has to lead on to message 2.
    EXPECT_EQ(base.ByNumber(1)->header.mailNewer, 0);
    EXPECT_EQ(base.ByNumber(1)->header.nextNumber, 2);
  }
}
