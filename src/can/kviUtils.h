#pragma once
// The millisecond clock and the only wait of the system, which keeps the thread's windows
// alive while it waits.

// Milliseconds on the tick counter, measured from BaseTime (the counter's zero unless given).
double CvGetTime(double BaseTime = 0);

// Waits SleepTime milliseconds in slices of at most 100 ms, dispatching the thread's pending
// messages after each slice. Throws TRangeError, without waiting, for 2^31 ms or more.
void Sleeper(double SleepTime);
