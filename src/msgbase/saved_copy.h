// Finding a message that a run cut short may have saved already, so that a
// later run does not post it a second time.
#pragma once

#include <cstdint>

#include "msgbase/message_base.h"
#include "msgbase/message_header.h"
#include "msgbase/message_text.h"

// Under the .HDR and .MSG locks: first completes a save cut short with its
// header in the NumberIndex (as the next save and a repair do), then looks
// at every message numbered above `committed` for one whose stored From, To
// and Subject are those of `want` and whose text blocks hold `text` as a
// save into this base would store it. Answers its number, 0 for none, -1
// when a lock was refused (nothing could be looked at). `text` is left as
// it was.
int32_t FindSavedCopy(MessageBase& base, int32_t committed, const MessageHeader& want,
                      const MessageText& text);
