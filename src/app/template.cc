/*
 * Turns the lines of a template file into parsed lines for the header, the entry and the footer,
 * or ends the run with a note that names the problem. LoadTemplate reads and converts the lines,
 * ParseTemplate sorts them into sections and checks their total, and ParseLine cuts one line into
 * literal and field pieces. Parsing stops at the first problem. A template that parses is then
 * measured, and a line too long for a posted message gets a note but is still accepted.
 */
#include "app/template.h"

#include "app/text_lines.h"
#include "msgbase/message_text.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dos_errors.h"
#include "platform/exit_codes.h"
#include "platform/runtime.h"
#include "platform/version.h"
#include "util/strings.h"

namespace {

// The values index kSectionNames, parts and seen, and 1 shifted by them gives the kIn bits, so the
// order must stay the same in all of these.
enum Section { kHeader, kEntry, kFooter, kSections };
constexpr const char* kSectionNames[kSections] = {"[header]", "[entry]", "[footer]"};

// Bit per section that can fill the field.
constexpr unsigned kInHeader = 1, kInEntry = 2, kInFooter = 4;
constexpr unsigned kAnywhere = kInHeader | kInEntry | kInFooter;

struct FieldName {
  const char* name;
  TemplateField field;
  unsigned sections;
};
constexpr FieldName kFields[] = {
    {"weekday", TemplateField::kWeekday, kAnywhere}, {"month", TemplateField::kMonth, kAnywhere},
    {"day", TemplateField::kDay, kAnywhere},         {"year", TemplateField::kYear, kAnywhere},
    {"area", TemplateField::kArea, kInEntry},        {"file", TemplateField::kFile, kInEntry},
    {"size", TemplateField::kSize, kInEntry},        {"length", TemplateField::kLength, kInEntry},
    {"desc1", TemplateField::kDesc1, kInEntry},      {"desc2", TemplateField::kDesc2, kInEntry},
    {"desc3", TemplateField::kDesc3, kInEntry},      {"desc4", TemplateField::kDesc4, kInEntry},
    {"desc5", TemplateField::kDesc5, kInEntry},      {"desc6", TemplateField::kDesc6, kInEntry},
    {"count", TemplateField::kCount, kInFooter},     {"bytes", TemplateField::kBytes, kInFooter},
    {"extra", TemplateField::kExtra, kAnywhere},     {"version", TemplateField::kVersion, kAnywhere},
};

// A template longer than this cannot be meant; reading stops there.
constexpr size_t kMostTemplateLines = 1000;

// Case and trailing blanks do not matter, but leading ones do: "[Entry] " opens a section, while "
// [entry]" is an ordinary line and gives -1.
int SectionOf(const std::string& line) {
  std::string word = UpperCase(TrimRight(line));
  for (int s = 0; s < kSections; ++s) {
    if (word == UpperCase(kSectionNames[s])) return s;
  }
  return -1;
}

// Writes *out only when the whole line parses; on false only *problem has been set.
bool ParseLine(const std::string& text, Section section, TemplateLine* out, std::string* problem) {
  TemplateLine line;
  std::string literal;
  size_t fields = 0;
  bool blanksBeside = true;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '{') {
      literal += text[i];
      if (text[i] != ' ') blanksBeside = false;
      continue;
    }
    // A doubled brace stands for one literal brace, so "a{{b" gives "a{b". The extra step passes
    // the second brace, which would otherwise open a field. A } outside a field is plain text.
    if (i + 1 < text.size() && text[i + 1] == '{') {
      literal += '{';
      blanksBeside = false;
      ++i;
      continue;
    }
    size_t close = text.find('}', i);
    if (close == std::string::npos) {
      *problem = "a { without its }";
      return false;
    }
    std::string name = text.substr(i + 1, close - i - 1);
    const FieldName* known = nullptr;
    for (const FieldName& f : kFields) {
      // The match is exact, so "{Size}" and "{ size }" are both unknown fields.
      if (name == f.name) known = &f;
    }
    if (known == nullptr) {
      *problem = "unknown field {" + name + "}";
      return false;
    }
    // For the entry section the shift gives 2, which {area} has; in the header it gives 1, and
    // {area} is refused there.
    if ((known->sections & (1u << section)) == 0) {
      *problem = "the field {" + name + "} has no value in " + kSectionNames[section];
      return false;
    }
    // The kWeekday here only fills the member: isField is false, so the text counts and the field
    // does not.
    if (!literal.empty()) line.pieces.push_back({false, TemplateField::kWeekday, literal});
    literal.clear();
    line.pieces.push_back({true, known->field, {}});
    ++fields;
    i = close;
  }
  if (!literal.empty()) line.pieces.push_back({false, TemplateField::kWeekday, literal});
  // True for a single field with nothing but blanks around it: "  {desc2}" qualifies, while "-
  // {desc2}" and "{desc1} {desc2}" do not.
  line.droppedWhenEmpty = fields == 1 && blanksBeside;
  *out = std::move(line);
  return true;
}

}  // namespace

// On failure *out is left as it was, and the problem's line counts from 1, or is 0 when the
// template as a whole is at fault.
bool ParseTemplate(const std::vector<std::string>& lines, AnnouncementTemplate* out,
                   TemplateProblem* problem) {
  AnnouncementTemplate parsed;
  // Carried over because *out is replaced as a whole at the end, and the notes on long lines still
  // need the path.
  parsed.path = out->path;
  std::vector<TemplateLine>* parts[kSections] = {&parsed.header, &parsed.entry, &parsed.footer};
  bool seen[kSections] = {};
  int current = -1;
  for (size_t n = 0; n < lines.size(); ++n) {
    int opened = SectionOf(lines[n]);
    if (opened >= 0) {
      if (seen[opened]) {
        *problem = {n + 1, std::string("a second ") + kSectionNames[opened] + " section"};
        return false;
      }
      seen[opened] = true;
      current = opened;
      continue;
    }
    if (current < 0) continue;  // notes before the first section
    TemplateLine line;
    std::string what;
    // An empty line parses to no pieces and is kept, so blank lines ahead of the next marker
    // belong to the current section and count in the total below.
    if (!ParseLine(lines[n], static_cast<Section>(current), &line, &what)) {
      *problem = {n + 1, what};
      return false;
    }
    line.number = n + 1;
    parts[current]->push_back(std::move(line));
  }
  // Each section must be opened, though it may be left without lines.
  for (int s = 0; s < kSections; ++s) {
    if (!seen[s]) {
      *problem = {0, std::string("no ") + kSectionNames[s] + " section"};
      return false;
    }
  }
  // Every message holds the header, at least one entry and, on its last
  // part, the footer.
  size_t longest = parsed.header.size() + parsed.entry.size() + parsed.footer.size();
  if (longest > static_cast<size_t>(MaxTextLines)) {
    *problem = {0, "its sections hold " + std::to_string(longest) + " lines together; a message "
                   "holds at most " + std::to_string(MaxTextLines)};
    return false;
  }
  *out = std::move(parsed);
  return true;
}

// Adds up the most each piece can take, not the width of a real line: "Day {day}" gives 4 + 2 = 6.
size_t GreatestWidth(const TemplateLine& line, size_t extraWidth) {
  size_t width = 0;
  for (const TemplatePiece& p : line.pieces) {
    if (!p.isField) {
      width += p.text.size();
      continue;
    }
    switch (p.field) {
      case TemplateField::kWeekday: width += 9; break;  // Wednesday
      case TemplateField::kMonth: width += 9; break;    // September
      case TemplateField::kDay: width += 2; break;
      case TemplateField::kYear: width += 4; break;
      case TemplateField::kArea: width += kAreaWidth; break;
      case TemplateField::kFile: width += 12; break;    // 8.3
      case TemplateField::kSize:
      case TemplateField::kLength: width += 25; break;  // 9,223,372,036,854,775,807
      case TemplateField::kDesc1: case TemplateField::kDesc2: case TemplateField::kDesc3:
      case TemplateField::kDesc4: case TemplateField::kDesc5: case TemplateField::kDesc6:
        width += 50;  // the description's wrap
        break;
      case TemplateField::kCount: width += 6; break;    // 65,535
      case TemplateField::kBytes: width += 14; break;   // -2,147,483,648
      case TemplateField::kExtra: width += extraWidth; break;
      case TemplateField::kVersion: width += std::string_view(kVersionText).size(); break;
    }
  }
  return width;
}

namespace {

// A line the message cuts is named once, at the load: korridan.$$$ keeps
// it whole, the nodes show it cut.
void NoteLongLines(const AnnouncementTemplate& t, size_t extraWidth) {
  for (const std::vector<TemplateLine>* section : {&t.header, &t.entry, &t.footer}) {
    for (const TemplateLine& line : *section) {
      size_t width = GreatestWidth(line, extraWidth);
      if (width <= kPostedLineLength) continue;
      console::Note("korridan: TEMPLATE " + t.path + " line " + std::to_string(line.number) +
                    " can be " + std::to_string(width) + " characters long (colour codes "
                    "count); a posted message cuts it at " +
                    std::to_string(kPostedLineLength) + ", korridan.$$$ keeps it whole");
    }
  }
}

}  // namespace

std::shared_ptr<const AnnouncementTemplate> LoadTemplate(const std::string& path,
                                                         const TemplateReading& reading) {
  std::vector<std::string> lines;
  bool tooLong = false;
  int e = ReadTextLines(path, [&](const std::string& read) {
    // A file of exactly 1000 lines passes; the next line read sets tooLong.
    if (lines.size() >= kMostTemplateLines) {
      tooLong = true;
      return false;
    }
    // The mark can stand only at the start of the first line, and it is removed before the
    // conversion to CP437.
    std::string line = lines.empty() ? WithoutByteOrderMark(read) : read;
    lines.push_back(reading.utf8 ? Utf8ToCp437(line) : line);
    return true;
  });
  auto parsed = std::make_shared<AnnouncementTemplate>();
  parsed->path = path;
  TemplateProblem problem;
  if (e != 0) {
    problem.what = "cannot be read: " + dos::ErrorPhrase(e);
  } else if (tooLong) {
    // Appended, not "..." + std::to_string(...): i686 MinGW g++ 12 at -O3
    // takes that insert for an overlapping copy (-Wrestrict).
    problem.what = "more than ";
    problem.what += std::to_string(kMostTemplateLines) + " lines";
  } else if (ParseTemplate(lines, parsed.get(), &problem)) {
    NoteLongLines(*parsed, reading.extraWidth);
    return parsed;
  }
  std::string where = problem.line > 0 ? " line " + std::to_string(problem.line) : std::string();
  console::Note("korridan: TEMPLATE " + path + where + ": " + problem.what +
                "; nothing was written");
  // Halt ends the run, so a caller that gets an answer has a parsed template.
  rt::Halt(rt::kExitBadTemplate);
}
