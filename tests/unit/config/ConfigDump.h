/*
 * Copies a fixed set of fixtures into a work directory, runs the loaders, look-ups and ini readers
 * on the copies and appends the results to one string. The copying has to come first, since the
 * later steps open their files in the work directory. A sink collects the status lines, which are
 * flushed after a step so that they stand under it. The sink refers to a local list, so it is
 * removed before the string is returned.
 */
#pragma once
// One run of the configuration code over the fixtures, written out as plain text. Built with
// the headless services in the unit tests and with the Windows services in tests/win; both
// must produce tests/data/config/services.golden.
#include <cstdio>
#include <string>
#include <vector>

#include "config/KviCalData.h"
#include "config/KviIniFile.h"
#include "config/KviNumberSyntax.h"
#include "core/KviErrors.h"
#include "core/KviFamily.h"
#include "core/KviSettings.h"
#include "core/KviStatus.h"
#include "platform/Platform.h"

namespace kvitest {

// The order here is the order of the load blocks in the dump, so a new or moved name changes the
// golden text. Later steps reopen some of these copies by name, such as reader.ini.
inline const char* const DUMP_FIXTURES[] = {
    "1234.cfg",        "allfamilies.cfg", "KVI.ini",     "enc-utf8.cfg", "enc-utf16le.cfg",
    "enc-utf16be.cfg", "enc-ansi.cfg",    "grammar.cfg", "reader.ini",
};

// ASCII as it is; everything else, and the unread marker, as \uXXXX.
inline std::string DumpText(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s) {
        if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char buf[16];
            // %04X sets a least width: U+00E9 is padded to four digits, and a 32-bit wchar_t above
            // FFFF gives more, for which the buffer has room.
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

// Seventeen significant digits tell any two different doubles apart, so 0.1 is shown as
// 0.10000000000000001 and a change in the last bit shows in the dump.
inline std::string DumpReal(double x) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", x);
    return buf;
}

// fixtureDir and workDir end in "/". The fixtures are copied into workDir through the platform's
// own file services, then every loader runs there.
inline std::string DumpConfigBehaviour(const std::wstring& fixtureDir,
                                       const std::wstring& workDir) {
    std::string out;
    for (const char* name : DUMP_FIXTURES) {
        std::wstring wname(name, name + std::char_traits<char>::length(name));
        auto bytes = plat::ReadWholeFile(fixtureDir + wname);
        plat::TOutFile f;
        // A failed copy ends the run with a message in place of the dump. The status sink is not
        // yet set, so nothing has to be undone.
        if (!f.Open(workDir + wname)) return "cannot create " + std::string(name);
        f.Write(std::string(bytes.begin(), bytes.end()));
        f.Close();
    }
    std::vector<std::wstring> lines;
    SetStatusSink([&](const std::wstring& line) { lines.push_back(line); });
    auto flushLines = [&] {
        for (const auto& l : lines) {
            // The work directory may differ between runs, so its first occurrence in a line is
            // replaced by a fixed word.
            std::wstring shown = l;
            if (size_t at = shown.find(workDir); at != std::wstring::npos)
                shown.replace(at, workDir.size(), L"<dir>/");
            out += "  status: " + DumpText(shown) + "\n";
        }
        lines.clear();
    };

    TKviIniFile ini;
    for (const char* name : DUMP_FIXTURES) {
        std::vector<std::wstring> list;
        std::wstring path =
            workDir + std::wstring(name, name + std::char_traits<char>::length(name));
        const int32_t result = ini.CalLoadFromFile(path, list);
        out += std::string("load ") + name + " -> " + std::to_string(result) + "\n";
        for (const auto& e : list)
            out += "  " + DumpText(e) + "\n";
        // The entries were printed above while each still ended in its unread marker; a look-up
        // takes the marker off the entry it finds. With a dash as start value and default, a
        // missing or empty item shows as a dash.
        for (const wchar_t* item : {L"therm:table", L"th\u00e9rm:table"}) {
            std::wstring table = L"-";
            ini.CalibrateGet(list, item, table, L"-");
            out += "  " + DumpText(item) + " = " + DumpText(table) + "\n";
        }
        // Reports the entries that the two look-ups left unread; allfamilies.cfg is passed over,
        // so its entries give no such lines in this block.
        if (std::string(name) != "allfamilies.cfg") ini.CalFileValidate(path, list);
        flushLines();
    }
    out += "missing -> " + std::to_string([&] {
               std::vector<std::wstring> list;
               return ini.CalLoadFromFile(workDir + L"missing.cfg", list);
           }()) +
           "\n";

    TKviSettings settings;
    settings.SystemSimulation = 3;
    const int32_t iniResult = ini.LoadIniFile(workDir, settings);
    out += "LoadIniFile -> " + std::to_string(iniResult) + " simulation " +
           std::to_string(settings.SystemSimulation) + " serial " + DumpText(settings.KviConfig) +
           "\n";
    flushLines();

    // The runs share one KVICalData, so their order matters: what a load leaves alone still shows
    // the values of the run before. There is no fixture for none, and ../1234 tries a serial that
    // holds a path step.
    const std::pair<int32_t, const wchar_t*> runs[] = {
        {CALVARO_EXE, L"1234"},        {ORIN_EXE, L"allfamilies"}, {CALVARO_EXE, L"allfamilies"},
        {GLACERA_EXE, L"allfamilies"}, {CALVARO_EXE, L"none"},     {CALVARO_EXE, L"../1234"}};
    TKVICalData KVICalData;
    for (const auto& [family, serial] : runs) {
        // Set before each load, so the dump shows whether the load changes the handle.
        KVICalData.FS.BankHandle = 9;
        const int32_t cfgResult = ini.LoadCfgFile(workDir, serial, family, KVICalData);
        out += "LoadCfgFile family " + std::to_string(family) + " serial " + DumpText(serial) +
               " -> " + std::to_string(cfgResult) + "\n";
        flushLines();
        for (const TPidParams* bank : {&KVICalData.FS, &KVICalData.NO}) {
            out += "  bank " + std::to_string(bank->BankHandle);
            for (int k = 0; k < TPidParams::PARAM_COUNT; ++k)
                out += " " + DumpReal(bank->Param(k));
            out += "\n";
        }
        out += "  table " + DumpText(KVICalData.ThermTable) + " mr " +
               DumpText(KVICalData.MRThermTable) + "\n";
    }

    // Locale-dependent texts are built from the separator, so every locale gives the same dump.
    const std::wstring sep(1, plat::DecimalSeparator());
    const std::wstring texts[] = {L"",
                                  L"abc",
                                  L" 2" + sep + L"5 ",
                                  L"-1" + sep + L"5e2",
                                  L"1e999",
                                  L"1" + sep + L"2" + sep + L"3",
                                  L"+3",
                                  L"1 5"};
    for (const auto& t : texts) {
        double x = -1;
        int32_t i = -1;
        dVal(t, x, i);
        out += "dVal -> " + std::to_string(i) + " " + DumpReal(x) + "\n";
    }

    plat::TIniFile reader(workDir + L"reader.ini");
    out += "IniReadBoolean";
    for (const wchar_t* key : {L"On", L"Off", L"Yes", L"Word", L"Missing"})
        out += std::string(" ") + (ini.IniReadBoolean(reader, L"Main", key, true) ? "1" : "0");
    out += "\nIniReadString";
    for (const wchar_t* key : {L"Text", L"Word", L"Quoted", L"Missing"})
        out += " [" + DumpText(ini.IniReadString(reader, L"main", key, L"def")) + "]";
    out += "\nIniReadInteger " + std::to_string(ini.IniReadInteger(reader, L"Main", L"Int", 0)) +
           " " + std::to_string(ini.IniReadInteger(reader, L"Main", L"Missing", 7));
    try {
        ini.IniReadInteger(reader, L"Main", L"BadInt", 0);
        out += " no error";
    } catch (const TConvertError&) {
        out += " conversion error";
    }
    out +=
        "\nIniReadDouble " + DumpReal(ini.IniReadDouble(reader, L"Main", L"Missing", 1.5)) + "\n";
    SetStatusSink(nullptr);
    return out;
}

}  // namespace kvitest
