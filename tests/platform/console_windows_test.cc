// The console's writes on Windows, into files in place of the standard
// handles: the platform's CR LF, and names outside code page 437 in UTF-8
// on a redirected standard error.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/console.h"
#include "platform/dos_windows.h"
#include "support/scratch_dir.h"

namespace {

HANDLE CreateScratch(const std::string& path) {
  // Share mode 0 bars a second opening while the handle is held, so a caller must close it before
  // reading the file back.
  return CreateFileW(dos::WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(WindowsConsole, LinesEndInCrLfAndARedirectedNoteHasItsNamesInUtf8) {
  testing_support::ScratchDir dir;
  HANDLE out = CreateScratch(dir / "out.txt");
  HANDLE err = CreateScratch(dir / "err.txt");
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  ASSERT_NE(err, INVALID_HANDLE_VALUE);
  HANDLE oldOut = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE oldErr = GetStdHandle(STD_ERROR_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, out);
  SetStdHandle(STD_ERROR_HANDLE, err);
  console::SetCapture(nullptr);
  console::SetNoteCapture(nullptr);
  console::SetLineByLine(false);
  console::WriteLine("Processing TIC\\M\x9A" "LL.TIC");
  // This line is still open when the note goes to the other handle; out.txt must nevertheless show
  // it joined to "done", with no break between.
  console::Write("Opening Files... ");
  console::Note("korridan: C:/\x01\xE4\xB8\xAD/\x81.ZIP");
  console::WriteLine("done");
  // Written output may still wait in the console's buffer, so it is flushed while out.txt is still
  // the standard output.
  console::Flush();
  SetStdHandle(STD_OUTPUT_HANDLE, oldOut);
  SetStdHandle(STD_ERROR_HANDLE, oldErr);
  CloseHandle(out);
  CloseHandle(err);
  EXPECT_EQ(testing_support::ReadFile(dir / "out.txt"),
            "Processing TIC\\M\x9A" "LL.TIC\r\nOpening Files... done\r\n");
  // The byte 1 that introduces the escaped character is dropped and its three UTF-8 bytes stay;
  // \x81 comes out as the same single byte.
  EXPECT_EQ(testing_support::ReadFile(dir / "err.txt"),
            "korridan: C:/\xE4\xB8\xAD/\x81.ZIP\r\n");
}

}  // namespace
