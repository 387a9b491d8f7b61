// Text files as DOS reads and writes them.
//
// Reading: a line ends at CR LF, and also at a lone LF or a lone CR, since
// files written on other systems differ; a byte 26 (Ctrl-Z) ends the file.
// Writing: every line ends in CR LF, whatever the host.
//
// Errors are DOS/I-O codes; the callers pass them to rt::IoCheck, which is
// the automatic I/O checking of the program's own files.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos.h"

namespace dos {

class TextReader {
 public:
  TextReader() = default;
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  ~TextReader();

  int Open(const std::string& path);
  bool AtEof();  // true at the end of the file or at a Ctrl-Z
  // Reads the next line; at most `limit` characters are kept, the rest of
  // the line is skipped. Answers an I/O code (100 past the end).
  int ReadLine(std::string* line, size_t limit = 255);
  int Close();
  int LastError() const { return error_; }

 private:
  int Fill();
  bool Peek(uint8_t* c);

  Handle handle_ = kNoHandle;
  int64_t pos_ = 0;  // file position of buf_[0]
  std::string buf_;
  size_t at_ = 0;
  bool ended_ = false;
  bool drained_ = false;  // the last read was short: nothing more to read
  int error_ = 0;
};

class TextWriter {
 public:
  TextWriter() = default;
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  ~TextWriter();

  int Create(const std::string& path);  // create or truncate
  int Write(const std::string& text);
  int WriteLine(const std::string& text = {});  // text, then CR LF
  int Close();                                   // flushes

 private:
  int Flush();

  Handle handle_ = kNoHandle;
  int64_t pos_ = 0;
  std::string buf_;
};

}  // namespace dos
