// Saving a new message into an open base: number and stamp,
// text, both hash indexes, the message chain, the reply thread, the
// addressee's mail, and the counters, all under the locks of the .HDR and
// .MSG files, and of the .MBR file from the member search, before the
// first write, until the mail is linked. Every read that decides a save
// comes before its first write; the header is then written once, whole,
// and linked in, so a save cut short leaves either records that nothing
// reaches or a header that the next save completes. Locks are taken in the
// order .HDR, .MSG, .MBR and released in reverse, as every node of the host
// does.
#pragma once

#include <cstdint>
#include <string_view>

#include "msgbase/member_record.h"
#include "msgbase/message_base.h"
#include "msgbase/message_header.h"
#include "msgbase/message_text.h"

// Saves `text` with `header` (filled by the caller with fromName, toName,
// subject, postedTime and postedDate, everything else zero; on return it
// holds the header as stored). replyTo: 0 begins a new thread, > 0 answers
// the message of that stamp, < 0 the message of minus that number. With
// assignStamp false the caller's stamp is used (lowered if taken).
// Answers the header's record number; 0 when nothing was saved (a lock was
// refused, or the text has no lines). The base must be open with all three
// files. Fields the save relies on that disagree (counters, the index
// chains it walks and links into, the chain's newest message, the free
// records it takes, the member tree) end the run with the READ error of
// their file before the first write; a member's mail fields never do.
int32_t SaveMessage(MessageBase& base, MessageText& text, MessageHeader& header, int32_t replyTo,
                    bool showProgress, bool assignStamp);

// The steps of a save; each expects the .HDR lock to be held.

// Looks `key` up in the index; the header lands in *out. 0 = not found.
int32_t FindHeader(MessageBase& base, BaseIndex index, int32_t key, MessageHeader* out);
// Completes a save that was cut short after its header entered the
// NumberIndex and before the counters were written: the header holds every
// link it was to get, and the links still missing are written from it,
// then the counters. Nothing is written unless the base shows exactly that
// state. SaveMessage calls it before each save, under the .HDR and .MSG
// locks and with BaseInfo just read. Answers the number of the message it
// completed, 0 for none.
int32_t CompleteCutShortSave(MessageBase& base);
// The member whose name is the first 25 characters of `name` in upper case;
// the record lands in *out. 0 = not found or no .MBR open.
int32_t FindMember(MessageBase& base, std::string_view name, MemberRecord* out);
