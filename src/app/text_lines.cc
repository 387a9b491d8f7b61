#include "app/text_lines.h"

#include "platform/text_file.h"

int ReadTextLines(const std::string& path, LineTaker take, void* context, size_t limit) {
  dos::TextReader in;
  if (int e = in.Open(path); e != 0) return e;
  std::string line;
  bool more = true;
  while (!in.AtEof() && more) {
    if (int e = in.ReadLine(&line, limit); e != 0) return e;
    more = take(context, line);
  }
  if (int e = in.LastError(); e != 0) return e;
  return in.Close();
}

std::string WithoutByteOrderMark(const std::string& line) {
  return line.rfind("\xEF\xBB\xBF", 0) == 0 ? line.substr(3) : line;
}
