#pragma once
// The record file's format in one place: its name and its columns, as the option writes them
// (control/KviRecord.cpp) and kvicheck reads them back. It includes nothing of the option.
#include <cstddef>

// "KVI-record-2026-12-13.csv", named after the local date of its lines.
inline constexpr wchar_t RECORD_FILE_HEAD[] = L"KVI-record-";
inline constexpr wchar_t RECORD_FILE_TAIL[] = L".csv";
// The length of a record file's name: the head, "YYYY-MM-DD" and the tail.
inline constexpr size_t RECORD_FILE_NAME_LENGTH = sizeof RECORD_FILE_HEAD / sizeof(wchar_t) - 1 +
                                                  10 + sizeof RECORD_FILE_TAIL / sizeof(wchar_t) -
                                                  1;

// The first line of each file, and the place of each column in every line.
inline constexpr char RECORD_HEADER[] = "time,probe,read,block,control,event,note";
enum TRecordColumn : size_t {
    RECORD_TIME,
    RECORD_PROBE,
    RECORD_READ,
    RECORD_BLOCK,
    RECORD_CONTROL,
    RECORD_EVENT,
    RECORD_NOTE,
    RECORD_COLUMNS
};
