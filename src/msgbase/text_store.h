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
// ... full block and for the last, partly filled one, once the text is
// stored.
//
// The blocks go into the records that as many allocations one after the
// other would take, with the file grown as they would grow it; the whole
// chain is cut and linked before the first write, and written with one
// write for the records grown and one for each run of consecutive records
// that were free.
int32_t StoreText(MessageBase& base, MessageText& text, bool compress, bool showProgress);
