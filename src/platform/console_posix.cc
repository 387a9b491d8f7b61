#include "platform/console.h"
#include "platform/dos.h"

namespace console {

// A terminal shows the code page's letters only when its locale is UTF-8.
void DecideCharset() { SetUtf8Output(dos::IsTerminal(1) && LocaleIsUtf8()); }

}  // namespace console
