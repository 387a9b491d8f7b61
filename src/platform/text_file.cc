#include "platform/text_file.h"

#include "platform/dos_errors.h"

namespace dos {

namespace {
constexpr size_t kBlock = 4096;
// Writes go out in larger pieces: the announcement grows by a few hundred
// bytes a file.
constexpr size_t kWriteBlock = 65536;
constexpr uint8_t kCtrlZ = 26;
}  // namespace

TextReader::~TextReader() { Close(); }

int TextReader::Open(const std::string& path) {
  Close();
  pos_ = 0;
  buf_.clear();
  at_ = 0;
  ended_ = false;
  drained_ = false;
  // Opened as spelt, without a status first: a name from a listing opens
  // at once, and a directory answers 5 at its first read.
  error_ = dos::Open(path, Access::kReadListed, &handle_);
  if (error_ != 0) handle_ = kNoHandle;
  return error_;
}

int TextReader::Fill() {
  pos_ += static_cast<int64_t>(buf_.size());
  at_ = 0;
  // A short read reached the end: a small file takes one read, not two.
  if (drained_) {
    buf_.clear();
    ended_ = true;
    return 0;
  }
  buf_.resize(kBlock);
  size_t got = 0;
  int e = dos::Read(handle_, pos_, buf_.data(), kBlock, &got);
  buf_.resize(e == 0 ? got : 0);
  if (e != 0) error_ = e;
  drained_ = got < kBlock;
  if (buf_.empty()) ended_ = true;
  return e;
}

bool TextReader::Peek(uint8_t* c) {
  if (ended_) return false;
  if (at_ >= buf_.size() && (Fill() != 0 || ended_)) return false;
  *c = static_cast<uint8_t>(buf_[at_]);
  if (*c == kCtrlZ) {
    ended_ = true;
    return false;
  }
  return true;
}

bool TextReader::AtEof() {
  if (handle_ == kNoHandle) return true;
  uint8_t c;
  return !Peek(&c);
}

int TextReader::ReadLine(std::string* line, size_t limit) {
  line->clear();
  if (handle_ == kNoHandle) return kFileNotOpen;
  uint8_t c;
  while (Peek(&c)) {
    ++at_;
    if (c == '\n') break;
    if (c == '\r') {
      if (Peek(&c) && c == '\n') ++at_;
      break;
    }
    if (line->size() < limit) line->push_back(static_cast<char>(c));
  }
  return error_;
}

int TextReader::Close() {
  if (handle_ == kNoHandle) return 0;
  int e = dos::Close(handle_);
  handle_ = kNoHandle;
  return e;
}

TextWriter::~TextWriter() { Close(); }

int TextWriter::Create(const std::string& path) {
  Close();
  pos_ = 0;
  buf_.clear();
  int e = dos::Create(path, &handle_);
  if (e != 0) handle_ = kNoHandle;
  return e;
}

int TextWriter::Write(const std::string& text) {
  if (handle_ == kNoHandle) return kFileNotOpen;
  buf_ += text;
  return buf_.size() >= kWriteBlock ? Flush() : 0;
}

int TextWriter::WriteLine(const std::string& text) { return Write(text + "\r\n"); }

int TextWriter::Flush() {
  if (buf_.empty()) return 0;
  size_t done = 0;
  int e = dos::Write(handle_, pos_, buf_.data(), buf_.size(), &done);
  if (e == 0 && done != buf_.size()) e = kDiskFull;
  pos_ += static_cast<int64_t>(done);
  buf_.clear();
  return e;
}

int TextWriter::Close() {
  if (handle_ == kNoHandle) return 0;
  int e = Flush();
  int c = dos::Close(handle_);
  handle_ = kNoHandle;
  return e != 0 ? e : c;
}

}  // namespace dos
