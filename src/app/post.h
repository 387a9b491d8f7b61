// Posting the announcement into one subboard of the host BBS.
#pragma once

#include <string>

#include "app/config.h"

#include <vector>

#include "app/announcement_text.h"

// Posts the messages `parts` of an announcement, in turn, each as a message
// to ALL from the configured poster, into the subboard `name`; reports each
// on the console ("Writing Message to ...") and goes on whatever happens,
// unless the shared-file layer ends the run. The first part that fails ends
// the posting there. True when the subboard was reached: every part was
// saved.
bool PostAnnouncement(const AnnouncerConfig& config, const std::string& name,
                      const std::vector<MessagePart>& parts);
