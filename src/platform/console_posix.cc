#include <cstdio>

#include "platform/console.h"
#include "platform/console_host.h"
#include "platform/dos.h"

namespace console {

// A terminal shows the code page's letters only when its locale is UTF-8.
void DecideCharset() {
  SetUtf8Output(dos::IsTerminal(1) && LocaleIsUtf8());
  SetLineByLine(dos::IsTerminal(1));
}

namespace host {

void WriteOut(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void WriteErr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace host

}  // namespace console
