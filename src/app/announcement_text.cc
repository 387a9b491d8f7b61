/*
 * Turns the entries and totals of a run into text lines, and those lines into the messages for
 * each subboard. The heading, entry and closing functions share one pattern: with a custom
 * template they render its matching section, otherwise they build the default lines. PlanMessages
 * renders every entry once, picks each subboard's share by its area rule, and lets MessageParts
 * divide that share into messages. The date travels inside Wording, so lines made at different
 * moments of a run agree.
 */
#include "app/announcement_text.h"

#include "msgbase/message_header.h"
#include "msgbase/message_text.h"
#include "platform/version.h"
#include "util/dates.h"
#include "util/strings.h"

namespace {

constexpr const char* kContinuation = "          ";  // ten blanks

// What the fields of a template line stand for where it is rendered; null
// where its section has no such value.
struct FieldValues {
  // Must never be null, as ValueOf reads the date through it before looking at the field. The
  // other two may be null.
  const Wording* wording = nullptr;
  const AnnouncedEntry* entry = nullptr;
  const RunTotals* totals = nullptr;
};

std::string SizeText(const AnnouncedEntry& e) {
  return e.sized ? FormatThousands(e.size, 6) : std::string("<ERROR>");
}

// Looks first at the fields that need only the wording, then at those of the entry, then at the
// totals. A field whose source is null gives an empty string.
std::string ValueOf(TemplateField field, const FieldValues& v) {
  const AnnouncementDate& d = v.wording->date;
  switch (field) {
    case TemplateField::kWeekday: return WeekdayNames[d.weekday];
    // Months count from 1 but the name table from 0, so month 6 reads index 5.
    case TemplateField::kMonth: return MonthNames[d.month - 1];
    case TemplateField::kDay: return IntToText(d.day);
    case TemplateField::kYear: return IntToText(d.year);
    case TemplateField::kExtra: return v.wording->extraText;
    case TemplateField::kVersion: return kVersionText;
    default: break;
  }
  if (v.entry != nullptr) {
    const AnnouncedEntry& e = *v.entry;
    switch (field) {
      case TemplateField::kArea: return e.area;
      case TemplateField::kFile: return e.fileName;
      // The same text as kLength without its leading blanks, for use inside a sentence rather than
      // a column.
      case TemplateField::kSize: return TrimLeft(SizeText(e));
      case TemplateField::kLength: return SizeText(e);
      case TemplateField::kDesc1: case TemplateField::kDesc2: case TemplateField::kDesc3:
      case TemplateField::kDesc4: case TemplateField::kDesc5: case TemplateField::kDesc6:
        // Relies on kDesc1 to kDesc6 being consecutive in the enum: kDesc3 gives index 2, the
        // third piece.
        return e.pieces[static_cast<int>(field) - static_cast<int>(TemplateField::kDesc1)];
      default: break;
    }
  }
  if (v.totals != nullptr) {
    if (field == TemplateField::kCount) return IntToText(v.totals->AnnouncedCount);
    if (field == TemplateField::kBytes) return IntToText(v.totals->AnnouncedBytes);
  }
  return {};  // the template's parse keeps every field to its section
}

std::vector<std::string> Render(const std::vector<TemplateLine>& section, const FieldValues& v) {
  std::vector<std::string> lines;
  for (const TemplateLine& line : section) {
    std::string text;
    // Stays true until some field gives text, so literal text does not save a droppedWhenEmpty
    // line, and one filled field among several is enough to keep it.
    bool fieldEmpty = true;
    for (const TemplatePiece& piece : line.pieces) {
      if (!piece.isField) {
        text += piece.text;
        continue;
      }
      std::string value = ValueOf(piece.field, v);
      if (!value.empty()) fieldEmpty = false;
      text += value;
    }
    if (line.droppedWhenEmpty && fieldEmpty) continue;
    lines.push_back(std::move(text));
  }
  return lines;
}

}  // namespace

Wording MakeWording(const AnnouncerConfig& config) {
  Wording w;
  w.custom = config.wording;
  w.extraText = config.extraText;
  w.date = {TodayWeekday(), TodayMonth(), TodayDay(), TodayYear()};
  return w;
}

std::vector<std::string> HeadingLines(const Wording& wording) {
  if (wording.custom != nullptr) return Render(wording.custom->header, {&wording, nullptr, nullptr});
  const AnnouncementDate& d = wording.date;
  return {"\\gyThe following were hatched into the \\whKV_HUB\\gy on _",
          std::string("\\wh") + WeekdayNames[d.weekday] + " " + MonthNames[d.month - 1] + " " +
              IntToText(d.day) + "\\gy,\\wh " + IntToText(d.year) + "\\gy.",
          ""};
}

std::vector<std::string> EntryLines(const Wording* wording, const AnnouncedEntry& entry) {
  if (wording != nullptr && wording->custom != nullptr) {
    return Render(wording->custom->entry, {wording, &entry, nullptr});
  }
  std::vector<std::string> lines = {
      "\\gy    Area: \\wh" + entry.area,
      "\\gy    File: \\ye" + entry.fileName + "\\gy, \\wh" + TrimLeft(SizeText(entry)) +
          "\\gy bytes",
      "\\gy    Desc: \\gr" + entry.pieces[0]};
  // The first piece gets its line even when empty. Later pieces appear only when they hold text,
  // so an empty one leaves no gap.
  for (int k = 1; k <= 5; ++k) {
    if (!entry.pieces[k].empty()) lines.push_back(kContinuation + entry.pieces[k]);
  }
  lines.emplace_back();
  return lines;
}

std::vector<std::string> ClosingLines(const Wording& wording, const RunTotals& totals) {
  if (wording.custom != nullptr) return Render(wording.custom->footer, {&wording, nullptr, &totals});
  // The order matters to the caller: WriteTotals takes the first line as the totals and shows
  // EXTRA on the console after the second. The EXTRA line is returned even when its text is empty.
  return {"\\gr-- \\wh" + IntToText(totals.AnnouncedCount) + "\\gy files totalling \\wh" +
              IntToText(totals.AnnouncedBytes) + " \\gybytes",
          "\\gy" + wording.extraText,
          std::string("\\bk-- korridan v") + kVersionText + " by Orvanek\\no"};
}

// Works on entry indexes first and builds the lines afterwards. With room for 400 lines, a heading
// of 3, closing lines of 3 and entries of 4, 99 entries fill 399 lines. The closing lines would
// make 402, so the last entry moves and the parts hold 98 and 1.
std::vector<MessagePart> MessageParts(const std::vector<std::string>& heading,
                                      const std::vector<std::vector<std::string>>& entries,
                                      const std::vector<std::string>& closing,
                                      uint16_t announcedCount) {
  const size_t room = static_cast<size_t>(MaxTextLines);
  // Greedy: each part takes entries while they fit, never half of one.
  std::vector<std::vector<size_t>> parts(1);
  size_t used = heading.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    // An empty part takes its entry whatever the length; without that test an oversized first
    // entry would leave a part with nothing in it.
    if (!parts.back().empty() && used + entries[i].size() > room) {
      parts.emplace_back();
      used = heading.size();
    }
    parts.back().push_back(i);
    used += entries[i].size();
  }
  // The closing lines end the last part; where they do not fit, its last
  // entry opens one more.
  if (used + closing.size() > room && parts.back().size() > 1) {
    size_t last = parts.back().back();
    parts.back().pop_back();
    parts.push_back({last});
  }

  const std::string subject = IntToText(announcedCount) + " File(s) Hatched.";
  std::vector<MessagePart> messages;
  for (size_t k = 0; k < parts.size(); ++k) {
    MessagePart m;
    m.subject = parts.size() == 1 ? subject
                                  : subject + " (" + std::to_string(k + 1) + "/" +
                                        std::to_string(parts.size()) + ")";
    m.subject = Cut(m.subject, message_header::kSubjectCapacity);
    auto add = [&](const std::string& line) {
      // Only a template the parse would refuse could overflow; the rest
      // is lost, as a message holds no more.
      if (m.lines.size() < room) m.lines.push_back(Cut(line, kPostedLineLength));
    };
    for (const std::string& line : heading) add(line);
    for (size_t i : parts[k]) {
      for (const std::string& line : entries[i]) add(line);
    }
    if (k + 1 == parts.size()) {
      for (const std::string& line : closing) add(line);
    }
    messages.push_back(std::move(m));
  }
  return messages;
}

// Gives one plan per SUB line, even one without messages, so plan i belongs to subNames[i].
// Heading and entry lines are shared by all plans; the closing lines are made per plan because
// they show its own totals.
std::vector<SubboardMessages> PlanMessages(const AnnouncerConfig& config, const Wording& wording,
                                           const std::vector<AnnouncedEntry>& entries) {
  std::vector<SubboardMessages> plans;
  if (config.subCount == 0) return plans;
  const std::vector<std::string> heading = HeadingLines(wording);
  std::vector<std::vector<std::string>> entryLines;
  entryLines.reserve(entries.size());
  for (const AnnouncedEntry& e : entries) entryLines.push_back(EntryLines(&wording, e));

  for (size_t i = 0; i < config.subCount; ++i) {
    SubboardMessages plan;
    // Keyed the same way as the rules in config.areas, because RuleFor compares keys exactly.
    plan.key = SubKey(config.subNames[i]);
    const AreaRule* rule = RuleFor(config.areas, plan.key);
    std::vector<std::vector<std::string>> own;
    for (size_t j = 0; j < entries.size(); ++j) {
      if (!AreaWanted(rule, entries[j].area)) continue;
      plan.entries.push_back(j);
      own.push_back(entryLines[j]);
      // An entry without a size is still listed in the messages but adds nothing to the totals:
      // three entries, one of them unsized, give a subject starting with 2.
      if (entries[j].sized) {
        ++plan.totals.AnnouncedCount;
        plan.totals.AnnouncedBytes += entries[j].size;
      }
    }
    if (plan.totals.AnnouncedCount > 0) {
      plan.parts = MessageParts(heading, own, ClosingLines(wording, plan.totals),
                                plan.totals.AnnouncedCount);
    }
    plans.push_back(std::move(plan));
  }
  return plans;
}
