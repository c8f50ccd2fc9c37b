#pragma once
// Steps that run later, from a timer on the host's main window: `after MS STEP` once the delay
// has passed, `on-memo TEXT STEP` once a memo line contains TEXT, `on-can TEXT STEP` once a
// line of the stand-in's CAN trace (the file KVI_SIM_TRACE names) does. The timer's message is
// dispatched by whichever message loop runs at that moment, the option's waits included, so
// the step runs inside them as an operator's click or a host call would.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "HostScript.h"

namespace host {

class TDeferred {
  public:
    // Runs a carried step; answers "" when it did what it should, else why not.
    using TRun = std::function<std::wstring(const TStep&)>;
    // Whether the trigger of an on-memo or on-can step has come.
    using TTriggered = std::function<bool(const TStep&)>;

    TDeferred(TRun run, TTriggered triggered);
    ~TDeferred();

    // Arms an after or on-memo step.
    void Arm(const TStep& step);
    // Whether every armed step has run.
    bool AllRan() const;
    // The first failure not yet reported: the failing step's line, name and reason. False when
    // there is none.
    bool TakeFailure(int& line, std::wstring& name, std::wstring& why);
    // The armed steps that have not run, in the order armed.
    std::vector<const TStep*> NotRun() const;
    // Stops every timer; nothing runs afterwards.
    void Stop();

  private:
    struct TEntry {
        TStep step;
        UINT_PTR timer = 0;
        bool ran = false;
    };
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD);
    void Fire(UINT_PTR id);

    TRun run_;
    TTriggered triggered_;
    std::vector<TEntry> entries_;
    struct TFailure {
        int line;
        std::wstring name, why;
    };
    std::vector<TFailure> failures_;
};

// Whether a line of the stand-in's CAN trace so far contains `text`; false without a trace.
bool TraceHolds(const std::wstring& text);
// The control thermometer in effect by the trace so far: the value of the last accepted write of
// 0x6038/7 that an accepted refresh (0x6020/4 := 1) followed; -1 when none did.
int TraceControl();
// Whether the stand-in writes a trace (KVI_SIM_TRACE is set).
bool TraceKept();

}  // namespace host
