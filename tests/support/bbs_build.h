// The builders of host BBS files are the tools' own; tests name them as
// part of their support.
#pragma once

#include "tools/host_builder.h"
#include "tools/host_record_file.h"
#include "tools/msgbase_builder.h"

namespace testing_support {
using namespace bbs_build;
}  // namespace testing_support
