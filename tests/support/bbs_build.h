// The builders of host BBS files are the tools' own; tests name them as
// part of their support.
#pragma once

#include "tools/bbs_build/host_builder.h"
#include "tools/bbs_build/host_record_file.h"
#include "tools/bbs_build/msgbase_builder.h"

namespace testing_support {
using namespace bbs_build;
}  // namespace testing_support
