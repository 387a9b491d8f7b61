// Why a host file did not open, in words for the sysop. The open paths of
// the run answer only yes or no; these are asked after a refusal, so a run
// that opens everything pays nothing for them.
#pragma once

#include <cstdint>
#include <string>

// A refused DOS open of `code`, with what to check: "file not found (DOS
// error 2): it does not exist".
std::string OpenErrorProblem(int code);

// Why OpenShared refused the record file at `path`, found again by a plain
// open and a read of its header: the open's error, a header that cannot be
// a record file's, a record length other than `recordLength` (0: any), or
// records that start before `minDataStart`; when none of these holds, the
// header lock that another node kept through the retries.
std::string RecordFileProblem(const std::string& path, uint16_t recordLength,
                              int32_t minDataStart);
