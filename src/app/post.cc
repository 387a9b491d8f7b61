/*
 * Delivers one message part to one subboard and reports the result to the console, to the run log
 * and in the returned PartOutcome. A delivery looks up the subboard, opens its message base,
 * searches for a copy an earlier save may have left, and then saves under a lock on the header
 * file. All of this works on the one base that ActiveBase() gives, so each delivery closes it
 * before it returns. The journal callbacks stand on either side of the save, and their order is
 * what lets a later run tell whether the part was stored.
 */
#include "app/post.h"

#include <memory>

#include "app/config.h"
#include "host/subboards.h"
#include "msgbase/message_base.h"
#include "msgbase/message_header.h"
#include "msgbase/message_text.h"
#include "msgbase/save_message.h"
#include "msgbase/saved_copy.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/run_log.h"
#include "platform/runtime.h"
#include "util/dates.h"
#include "util/strings.h"

namespace {

constexpr size_t kSubboardsNamed = 10;

}  // namespace

// An empty list is treated as a failed load, so the note then gives the load problem instead of
// names.
void NoteKnownSubboards(const std::string& key) {
  if (FirstSubboard() == nullptr) {
    console::Note("korridan: subboard " + key + " cannot be found: " + SubboardLoadProblem());
    return;
  }
  std::string names;
  size_t count = 0;
  for (const SubboardEntry* e = FirstSubboard(); e != nullptr; e = e->next) {
    // Counting goes on past the limit because the other wording needs the total: with 12 entries,
    // names holds the first 10, count ends at 12 and only the count is shown.
    if (++count <= kSubboardsNamed) names += (count > 1 ? ", " : "") + e->name;
  }
  if (count <= kSubboardsNamed) {
    console::Note("korridan: subboard " + key + " is not in SUBBOARD.SL2, which holds " + names +
                  "; correct the SUB line in " + kConfigFileName);
  } else {
    console::Note("korridan: subboard " + key + " is not in SUBBOARD.SL2, which holds " +
                  std::to_string(count) + " subboards (korridan-inspect subboards lists them); "
                  "correct the SUB line in " + kConfigFileName);
  }
}

namespace {

void LogMissed(const std::string& key, const std::string& why) {
  run_log::Line('!', "subboard " + Cp437ToUtf8(key) + " missed: " + why);
}

// Lines beyond MaxTextLines are left out without a report.
std::unique_ptr<MessageText> TextOf(const pending_file::Part& part) {
  auto text = std::make_unique<MessageText>();
  ClearText(*text);
  for (const std::string& line : part.lines) {
    if (text->lineCount >= MaxTextLines) break;
    AddLine(*text, line);
  }
  return text;
}

}  // namespace

// On failure saved stays false and why is set; on success why stays empty and number holds the
// message number.
PartOutcome DeliverPart(const PartDelivery& d, const SaveJournal& journal) {
  const std::string& key = d.key;
  PartOutcome out;
  // Under -q the line is shown only when it ends in a failure.
  const std::string lead = "Writing Message to " + ProperCase(key) + "  ";
  if (d.console) {
    console::Write(lead);
    console::Flush();
  }

  SubboardEntry* entry = FindSubboard(key);
  // Only an entry whose name equals the key exactly is accepted.
  if (entry == nullptr || entry->name != key) {
    if (d.console) console::WriteKept("Cannot find subboard " + key);
    LogMissed(key, "Cannot find subboard " + key);
    if (d.explainMissing) NoteKnownSubboards(key);
    out.why = "the subboard cannot be found";
    return out;
  }
  // The base's own lines name the file; a run-time error inside it does not.
  const std::string baseFiles = entry->baseDir + key + ".HDR, .MSG or .MBR";
  rt::AboutFile about(baseFiles);
  if (!OpenMessageBase(key, ActiveBase(), kAllBaseFiles)) {
    if (d.console) console::WriteKept("Error opening subboard!");
    if (!LastBaseFailure().empty()) {
      console::Note("korridan: subboard " + key + " did not open: " + LastBaseFailure());
    }
    if (d.console) console::WriteLine();
    LogMissed(key, LastBaseFailure().empty() ? std::string("Error opening subboard!")
                                             : "Error opening subboard! (" + LastBaseFailure() + ")");
    out.why = "its message base did not open";
    return out;
  }
  MessageBase& base = ActiveBase();

  MessageHeader header;
  // The fields are cut before the search, so that FindSavedCopy and SaveMessage get the same names
  // and subject.
  header.fromName = Cut(d.from, message_header::kNameCapacity);
  header.toName = Cut(d.to, message_header::kNameCapacity);
  header.subject = Cut(d.part->subject, message_header::kSubjectCapacity);

  if (d.maySaved) {
    auto text = TextOf(*d.part);
    int32_t copy = FindSavedCopy(base, d.committed, header, *text);
    DisposeText(text);
    // With an answer of 0 the base stays open for the save below; the other two answers return, so
    // it is closed here first.
    if (copy != 0) CloseMessageBase(base);
    if (copy > 0) {
      // A copy found is journalled like a finished save, although this delivery never called
      // before.
      journal.after(journal.context, copy);
      if (d.console) console::WriteLine();
      out.saved = out.found = true;
      out.number = copy;
      return out;
    }
    if (copy < 0) {
      // Not looked at: a save now might be a second copy.
      if (d.console) console::WriteKept("");
      LogMissed(key, "the base was locked by another node");
      out.why = "its message base is locked by another node";
      return out;
    }
  }

  // A text of its own for every save: a save may rewrite the lines in
  // place when the subboard stores them encoded.
  auto text = TextOf(*d.part);
  GetPackedTime(&header.postedTime);
  GetPackedDate(&header.postedDate);

  // Stays 0 when the lock is refused, which leads to the same failure branch as a refused save;
  // without the lock no journal callback is called.
  int32_t record = 0;
  // The highest number is read under the lock the save takes again, so
  // that no other node's message can come between it and the save.
  if (LockShared(base.headerFile)) {
    ReadBaseInfo(base);
    // Must come ahead of the save: if the run ends in between, the part can still be looked for
    // above this number.
    journal.before(journal.context, base.info.highestNumber);
    record = SaveMessage(base, *text, header, 0, d.console, true);
    if (record > 0) {
      // The record only tells whether the save worked; the number to journal is the one in the
      // header after the save.
      journal.after(journal.context, header.number);
    } else {
      journal.notSaved(journal.context);
    }
    UnlockShared(base.headerFile);
  }

  DisposeText(text);
  CloseMessageBase(base);
  if (record > 0) {
    if (d.console) console::WriteLine();
    run_log::Line('+', "posted " + d.partName + "to subboard " + Cp437ToUtf8(key) +
                           " as message " + std::to_string(header.number));
    out.saved = true;
    out.number = header.number;
  } else {
    if (d.console) console::WriteKept("");
    LogMissed(key, "the message could not be saved");
    out.why = "its message base is locked by another node";
  }
  return out;
}
