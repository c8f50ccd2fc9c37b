#pragma once
// The record's picture (kvicheck record DIR --plot FILE.svg): the probe temperature against
// time, the validations' block readings, the controlling thermometer as a band, each fall-back
// and return marked, the stretches where the option was not installed and those the record has
// no data of, and a close-up of the readings around each of the longest fall-backs.
#include <cstdint>
#include <string>

#include "RecordRead.h"

// The picture of [from, to] (UTC seconds). The record's rows may reach beyond the period: the
// rows before it give the state it starts in. Times are shown in the offsets their lines carry.
std::string RecordSvg(const TRecord& record, int64_t from, int64_t to, const std::string& title);
