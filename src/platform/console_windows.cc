#include <windows.h>

#include "platform/console.h"
#include "platform/dos.h"

namespace console {

// A console window shows the code page's letters as they are when its
// output code page is 437; one set to UTF-8 (65001) needs them converted.
// Standard output's own text mode gives every line the platform's CR LF.
void DecideCharset() { SetUtf8Output(dos::IsTerminal(1) && GetConsoleOutputCP() == CP_UTF8); }

}  // namespace console
