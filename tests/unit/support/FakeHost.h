#pragma once
// A scriptable stand-in for the host's automation object in native tests: it records every
// late-bound call with its argument shapes, assigns menu ids and can answer with errors.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/KviErrors.h"
#include "core/KviHostLog.h"
#include "platform/Platform.h"
#include "platform/headless/HeadlessControl.h"

struct TFakeHostCall {
    std::wstring method;
    std::vector<plat::TAutoArg::Kind> kinds;
    std::vector<std::wstring> texts;  // the text arguments, in order
    std::vector<int64_t> numbers;     // by-value integers and currencies, in order
};

struct TFakeHostState {
    std::vector<TFakeHostCall> calls;
    std::set<std::wstring> failing;  // methods that answer with an automation error
    // Menu texts whose AddMenuItem answers with an automation error.
    std::set<std::wstring> failingMenus;
    // Methods that answer with a text that is no number, as a host may.
    std::set<std::wstring> textAnswers;
    std::set<std::wstring> refusedProgIds;
    int32_t nextMenuId = 100;
    std::wstring createdProgId;
    int created = 0;
    int alive = 0;

    std::vector<TFakeHostCall> CallsTo(const std::wstring& method) const {
        std::vector<TFakeHostCall> out;
        for (const auto& c : calls)
            if (c.method == method) out.push_back(c);
        return out;
    }
};

class TFakeHost : public plat::TAutoObject {
  public:
    explicit TFakeHost(std::shared_ptr<TFakeHostState> s) : s_(std::move(s)) { ++s_->alive; }
    ~TFakeHost() override { --s_->alive; }

    int32_t Call(const std::wstring& method, std::vector<plat::TAutoArg>& args,
                 plat::TAutoResult result) override {
        TFakeHostCall call{method, {}, {}, {}};
        for (const auto& a : args) {
            call.kinds.push_back(a.kind);
            if (a.kind == plat::TAutoArg::Kind::Text) call.texts.push_back(a.text);
            if (a.kind == plat::TAutoArg::Kind::Int32) call.numbers.push_back(a.int32);
            if (a.kind == plat::TAutoArg::Kind::Currency) call.numbers.push_back(a.currency);
        }
        s_->calls.push_back(call);
        if (s_->failing.count(method))
            throw TAutomationError("host refused " + Utf8(method), -2147352567);
        if (method == L"AddMenuItem" && !call.texts.empty() &&
            s_->failingMenus.count(call.texts.front()))
            throw TAutomationError("host refused the menu item", -2147352567);
        if (method == L"AddMenuItem" && args.size() == 3 && args[2].int32Ref)
            *args[2].int32Ref = s_->nextMenuId++;
        if (method == L"GetChamberTemp" && args.size() == 2 && args[0].doubleRef &&
            args[1].int32Ref) {
            *args[0].doubleRef = 295.5;
            *args[1].int32Ref = 1;
        }
        // What the Windows client does with a text that is no number, when asked for one.
        if (s_->textAnswers.count(method) && result == plat::TAutoResult::Integer)
            throw TAutomationError("Result of \"" + Utf8(method) + "\" is not an integer",
                                   -2147352571);
        return 0;
    }

  private:
    std::shared_ptr<TFakeHostState> s_;
};

// Installs the fake as what CreateAutoObject finds, and returns its shared state.
inline std::shared_ptr<TFakeHostState> InstallFakeHost() {
    auto state = std::make_shared<TFakeHostState>();
    plat::headless::SetAutoFactory(
        [state](const std::wstring& progId) -> std::unique_ptr<plat::TAutoObject> {
            if (state->refusedProgIds.count(progId)) return nullptr;
            state->createdProgId = progId;
            ++state->created;
            return std::make_unique<TFakeHost>(state);
        });
    return state;
}

// Connects the host log straight to a fake, as the option's host link would call it: severity,
// function and text, for the windows' tests, which run without the option. SetHostLog(nullptr)
// disconnects it.
inline std::shared_ptr<TFakeHostState> LogToFakeHost() {
    auto state = std::make_shared<TFakeHostState>();
    SetHostLog([state](enSEVERITY severity, const std::wstring& funcName,
                       const std::wstring& errorMessage) {
        std::vector<plat::TAutoArg> args = {plat::TAutoArg::Int(static_cast<int32_t>(severity)),
                                            plat::TAutoArg::Str(funcName),
                                            plat::TAutoArg::Str(errorMessage)};
        return TFakeHost(state).Call(L"LogError", args, plat::TAutoResult::Integer);
    });
    return state;
}
