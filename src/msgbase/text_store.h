// A message's text in the .MSG file: the lines, each followed by byte 13,
// as one stream cut into 250-byte pieces, one TextBlock per piece, chained
// in stream order.
#pragma once

#include <cstdint>

#include "msgbase/message_base.h"
#include "msgbase/message_text.h"

// Stores `text` as a new chain in the base's textFile and answers the first
// block's record number (0 when nothing was stored: no lines, or the lock
// was refused). With `compress` the lines are encoded in place first and
// stay encoded. With `showProgress` a "." is written for the 1st, 4th, 7th
// ... full block and for the last, partly filled one.
//
// The file stays locked from the first block to the last: each full block
// links forward to the record that the next allocation will return, which
// holds only while no other node can allocate in between.
int32_t StoreText(MessageBase& base, MessageText& text, bool compress, bool showProgress);
