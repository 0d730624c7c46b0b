#pragma once

#include "EcuTypes.h"

#include <QString>
#include <QStringList>

#include <optional>

// Engineering value of a parameter from its raw integer (see TParamDef).
double ScaleParam(int index, uint32_t raw);
// Fixed-point text with the parameter's Decimals and 8 significant digits.
QString ParamValueText(int index, double value);
// First EcuIds record whose RomId equals romId exactly.
bool FindEcu(const TByteArray& romId, int& index);

// A ROM id as people write it: 10 hex digits ("4304594005"), blanks between bytes allowed.
// Nothing for anything else.
std::optional<TByteArray> RomIdFromText(const QString& text);
// "4304594005": the ROM id's 10 hex digits.
QString RomIdText(const TByteArray& romId);
// What stands for the ECU in a log file's name: its table short name, the ROM id of an ECU
// the tables do not know, "ECU" before identification.
QString EcuFileName(const TByteArray& romId);

// Applies the ECU-specific extra parameters and address overrides for EcuIds index e.
void ApplyEcuAdjustments(int e, TParamSet& supported);

// What an ECU offers by its identification reply's capability bits (before the adjustments).
void OfferedByIdentification(const TByteArray& payload, TParamSet& params, TSwitchSet& switches);
// What the emulated ECU of EcuIds index e offers, as the link finds it on identification.
void OfferedByEcuType(int e, TParamSet& params, TSwitchSet& switches);

// The identifiers of the definition tables ("epEngspd", "esDefogSw"), one per index.
const QStringList& ParamIdents();
const QStringList& SwitchIdents();

// The parameters that the display units convert: temperatures (°F), pressures (bar) and
// the A/F sensors (AFR).
TParamSet TemperatureParams();
TParamSet PressureParams();
TParamSet OxygenParams();
