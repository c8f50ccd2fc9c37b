#pragma once
// The record's picture (kvicheck record DIR --plot FILE.svg): the probe temperature against
// time, the validations' block readings, the controlling thermometer as a band, each fall-back
// and return marked, gaps where the option was not installed, and a close-up of the readings
// around each fall-back.
#include <cstdint>
#include <string>

#include "RecordRead.h"

// The picture of [from, to] (UTC seconds), times shown at `offset` minutes.
std::string RecordSvg(const TRecord& record, int64_t from, int64_t to, int offset,
                      const std::string& title);
