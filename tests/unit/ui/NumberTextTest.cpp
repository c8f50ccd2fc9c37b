// Numbers as text do not depend on the C runtime's locale, which the option shares with its
// host: a host that switches it to a comma locale changes neither the diagnostic file nor the
// temperature box. Only the user's separator (the platform's) is applied.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "control/DiagFile.h"
#include "control/ThermSetup.h"
#include "platform/headless/HeadlessControl.h"
#include "support/FormParts.h"
#include "ui/KVIform.h"

namespace {

// A C locale with a comma for the decimal point, as a German host would set it. The native
// build makes one for the tests (LOCPATH); Windows has its own.
class NumberText : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = std::setlocale(LC_NUMERIC, nullptr);
        for (const char* name :
             {"de_DE.UTF-8", "de_DE.utf8", "German_Germany.1252", "German", "deu"}) {
            if (std::setlocale(LC_NUMERIC, name)) {
                comma = true;
                break;
            }
        }
        if (!comma) GTEST_SKIP() << "no C locale with a decimal comma here";
        ASSERT_EQ(std::localeconv()->decimal_point, std::string(","));
        plat::headless::Reset();
    }
    void TearDown() override { std::setlocale(LC_NUMERIC, saved.c_str()); }

    std::string saved;
    bool comma = false;
};

TEST_F(NumberText, TheHostsCLocaleChangesNoNumber) {
    const struct {
        double value;
        const wchar_t* twoDecimals;
        const wchar_t* general;
    } rows[] = {{4.25, L"4.25", L"4.25"},
                {303.0, L"303.00", L"303"},
                {-0.005, L"-0.01", L"-0.005"},
                {1e20, L"100000000000000000000.00", L"1E20"},
                {1e-5, L"0.00", L"1E-5"},
                {0.1, L"0.10", L"0.1"},
                {1.0 / 3, L"0.33", L"0.333333333333333"},
                {1234567.891, L"1234567.89", L"1234567.891"}};
    for (const auto& r : rows) {
        EXPECT_EQ(FormatTwoDecimals(r.value), r.twoDecimals) << r.value;
        EXPECT_EQ(FormatGeneral(r.value, plat::DecimalSeparator()), r.general) << r.value;
    }

    // The user's separator is still the one shown.
    plat::headless::SetDecimalSeparator(L',');
    EXPECT_EQ(FormatTwoDecimals(4.25), L"4,25");
    plat::headless::SetDecimalSeparator(L'.');

    // The temperature box, through a monitoring tick.
    TFormParts parts;
    TfrmKVI form(parts.Parts());
    form.m_bUserWantsRedirection = true;
    form.Calls.ReadTherm = [](int32_t, float& v) {
        v = 4.25f;
        return 0;
    };
    plat::headless::Advance(1000);
    EXPECT_EQ(form.editTemp->Text(), L"4.2");
}

}  // namespace
