/*
 * Saves the parts of one announcement into one subboard's message base, in order, up to the first
 * that fails. PostAnnouncement turns the name into a lookup key and labels the parts; PostPart
 * finds the subboard, opens its base as the shared ActiveBase(), saves one message and closes the
 * base again, so no base stays open between parts. A failure is told on the console and in the run
 * log. The subboard list has to be loaded before the first call, as the lookup reads it.
 */
#include "app/post.h"

#include <memory>

#include "host/subboards.h"
#include "msgbase/message_base.h"
#include "msgbase/message_header.h"
#include "msgbase/message_text.h"
#include "msgbase/save_message.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/run_log.h"
#include "platform/runtime.h"
#include "util/dates.h"
#include "util/strings.h"

namespace {

constexpr size_t kSubboardsNamed = 10;

// What a SUB line could name instead: the subboards there are, when they
// are few enough for one line.
void NoteKnownSubboards(const std::string& key) {
  // With an empty list no key could match, so the note gives the load problem and does not blame
  // the SUB line.
  if (FirstSubboard() == nullptr) {
    console::Note("korridan: subboard " + key + " cannot be found: " + SubboardLoadProblem());
    return;
  }
  std::string names;
  size_t count = 0;
  for (const SubboardEntry* e = FirstSubboard(); e != nullptr; e = e->next) {
    // Counting goes on after the names stop: with 12 subboards `count` ends at 12, which the
    // second message needs, and the ten names gathered go unused.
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

void LogMissed(const std::string& key, const std::string& why) {
  run_log::Line('!', "subboard " + Cp437ToUtf8(key) + " missed: " + why);
}

// One message; true when it was saved.
bool PostPart(const AnnouncerConfig& config, const std::string& key, const MessagePart& part,
              const std::string& partName) {
  // Under -q the line is shown only when it ends in a failure.
  const std::string lead = "Writing Message to " + ProperCase(key) + "  ";
  console::Write(lead);
  console::Flush();

  SubboardEntry* entry = FindSubboard(key);
  // The entry must carry exactly this key; one of another name counts as not found.
  if (entry == nullptr || entry->name != key) {
    console::WriteKept(lead, "Cannot find subboard " + key);
    LogMissed(key, "Cannot find subboard " + key);
    NoteKnownSubboards(key);
    return false;
  }
  // The base's own lines name the file; a run-time error inside it does not.
  const std::string baseFiles = entry->baseDir + key + ".HDR, .MSG or .MBR";
  rt::AboutFile about(baseFiles);
  if (!OpenMessageBase(key, ActiveBase(), kAllBaseFiles)) {
    console::WriteKept(lead, "Error opening subboard!");
    if (!LastBaseFailure().empty()) {
      console::Note("korridan: subboard " + key + " did not open: " + LastBaseFailure());
    }
    console::WriteLine();
    LogMissed(key, LastBaseFailure().empty() ? std::string("Error opening subboard!")
                                             : "Error opening subboard! (" + LastBaseFailure() + ")");
    return false;
  }

  // A text of its own for every save: a save may rewrite the lines in
  // place when the subboard stores them encoded.
  auto text = std::make_unique<MessageText>();
  ClearText(*text);
  for (const std::string& line : part.lines) {
    // A part longer than MaxTextLines is cut here and still saved.
    if (text->lineCount >= MaxTextLines) break;
    AddLine(*text, line);
  }

  MessageHeader header;
  header.fromName = Cut(config.posterName, message_header::kNameCapacity);
  header.toName = "ALL";
  header.subject = Cut(part.subject, message_header::kSubjectCapacity);
  GetPackedTime(&header.postedTime);
  GetPackedDate(&header.postedDate);

  int32_t record = SaveMessage(ActiveBase(), *text, header, 0, true, true);

  // Text and base are released before the result is looked at, so a failed save leaves neither
  // behind.
  DisposeText(text);
  CloseMessageBase(ActiveBase());
  if (record > 0) {
    console::WriteLine();
    run_log::Line('+', "posted " + partName + "to subboard " + Cp437ToUtf8(key) +
                           " as message " + std::to_string(header.number));
  } else {
    console::WriteKept(lead, "");
    LogMissed(key, "the message could not be saved");
  }
  return record > 0;
}

}  // namespace

bool PostAnnouncement(const AnnouncerConfig& config, const std::string& name,
                      const std::vector<MessagePart>& parts) {
  // PostPart compares the key exactly, so blanks and case go first: " general " becomes "GENERAL".
  std::string key = TrimRight(TrimLeft(UpperCase(name)));
  for (size_t k = 0; k < parts.size(); ++k) {
    // A lone message gets no label; the first of three gets "part 1/3 ", its last blank parting it
    // from "to subboard" in the log.
    std::string partName = parts.size() == 1 ? std::string()
                                             : "part " + std::to_string(k + 1) + "/" +
                                                   std::to_string(parts.size()) + " ";
    // Parts saved before the failure stay in the subboard.
    if (!PostPart(config, key, parts[k], partName)) return false;
  }
  return true;
}
