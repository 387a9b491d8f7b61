// The sysop's own wording of the announcement: a TEMPLATE file.
//
// Three sections, each opened by a line [header], [entry] or [footer];
// lines before the first are notes and are not used. A section's lines are
// text with the host colour codes and fields in braces; "{{" is a brace.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class TemplateField : uint8_t {
  kWeekday, kMonth, kDay, kYear,  // the day of the run
  kArea, kFile, kSize, kLength,   // of one entry
  kDesc1, kDesc2, kDesc3, kDesc4, kDesc5, kDesc6,
  kCount, kBytes,                 // the message's totals
  kExtra, kVersion,
};

struct TemplatePiece {
  bool isField = false;
  TemplateField field = TemplateField::kWeekday;
  std::string text;  // when not a field
};

struct TemplateLine {
  std::vector<TemplatePiece> pieces;
  size_t number = 0;  // in the file, for the sysop
  // Left out when its one field is empty and the rest is blanks: as an
  // empty description piece is.
  bool droppedWhenEmpty = false;
};

struct AnnouncementTemplate {
  std::string path;
  std::vector<TemplateLine> header, entry, footer;
};

// What is wrong with a template: the line (0 for the file as a whole) and
// what about it.
struct TemplateProblem {
  size_t line = 0;
  std::string what;
};

// Parses the lines of a template file. False, with `problem` filled, for an
// unknown field or one that its section cannot fill, an unclosed brace, a
// section missing or given twice, or sections too long for one message.
bool ParseTemplate(const std::vector<std::string>& lines, AnnouncementTemplate* out,
                   TemplateProblem* problem);

// A posted message cuts each of its lines at this many characters.
inline constexpr size_t kPostedLineLength = 76;

// What a template is read with: whether its text is UTF-8 (CHARSET UTF-8),
// to be taken into code page 437, and how long the EXTRA text is.
struct TemplateReading {
  bool utf8 = false;
  size_t extraWidth = 0;
};

// The most characters line `line` of a [header], [entry] or [footer]
// section can give, counting text and colour codes, each field at its
// greatest width ({area} at kAreaWidth, {extra} at `extraWidth`).
size_t GreatestWidth(const TemplateLine& line, size_t extraWidth);
// A TIC's Area has no bound of its own short of a line; tags are counted
// at the width of the longest ones in use.
inline constexpr size_t kAreaWidth = 20;

// Reads and parses the template at `path` (a DOS or host path, as the other
// paths of the configuration). A template that cannot be read or parsed is
// refused: one standard-error line names the file, the line and what is
// wrong, and the run ends with rt::kExitBadTemplate. A UTF-8 byte-order
// mark is skipped. Each line that can be longer than a posted message's
// line is named on standard error.
std::shared_ptr<const AnnouncementTemplate> LoadTemplate(const std::string& path,
                                                         const TemplateReading& reading = {});
