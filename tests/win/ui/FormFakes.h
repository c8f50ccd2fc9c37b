#pragma once
// The parts the windows work on in this program (FormFakes.cpp) and its host link.
#include "core/KviSettings.h"
#include "option/SCinterface.h"
#include "ui/KVIform.h"

TKviFormParts FakeFormParts();
TKviSettings& FakeSettings();
TKviProgress& FakeProgress();
THostLink& FakeHostLink();
