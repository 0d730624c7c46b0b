#pragma once

// The user's own derived parameters: a name, units, decimals and a formula over parameter
// identifiers ("epEngspd") and a definition file's ids ("P8", "[P7:psi]"). They live in the
// settings store, one sub-key each under "SOFTWARE/Morvane/Quillon/DerivedParameters", and
// every program that reads the store offers them (the live-data window, the dash,
// quillon-log). A stored entry that cannot be one (no name, no formula, a name a log heading
// cannot carry, one name twice) is skipped, never fatal.

#include <QString>

#include <vector>

class TSettingsStore;

struct TUserDerived {
    QString Name;
    QString Units;
    int Decimals = 2;
    QString Expr;
    bool operator==(const TUserDerived&) const = default;
};

constexpr int MaxUserDerived = 100;
constexpr int MaxUserDerivedDecimals = 8;
constexpr int MaxUserDerivedText = 64; // characters of a name or units

// Why a name or units cannot head a log column ("" when they can).
QString UserDerivedTextError(const QString& what, const QString& text, bool required);

std::vector<TUserDerived> LoadUserDerived(const TSettingsStore& store);
void SaveUserDerived(TSettingsStore& store, const std::vector<TUserDerived>& params);
