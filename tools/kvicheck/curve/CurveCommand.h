#pragma once
// kvicheck curve import|export: a calibration becomes a probe's THERM:TABLE, and a probe's table
// a ".340" curve.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// `args` after "curve". Exit: 0 done, 2 a source or result refused, 3 a bad command line or a
// file that cannot be read or written.
int RunCurve(const std::vector<std::wstring>& args, std::ostream& out, std::ostream& err);

// The probe file `bytes` with the pairs of its THERM:TABLE line replaced by `pairs` (", R, T"
// each) and every other byte as it was, in the file's own encoding. False with `error` when the
// file has no table line with its five leading items.
bool ReplaceTablePairs(const std::vector<uint8_t>& bytes, const std::string& pairs,
                       std::vector<uint8_t>& result, std::string& error);
