#pragma once

// A logger definition file (the logger.xml format the Subaru tuning community keeps): what
// it defines for the SSM protocol, read into plain data with every formula compiled once.
//
// Read, under logger/protocols/protocol[@id="SSM"]:
//  - parameters/parameter: standard ones (address with optional length and bit, offered by
//    the capability bit ecubyteindex/ecubit) and derived ones (depends/ref, a formula over
//    the ids, "[P7:psi]" for a dependency in a chosen unit);
//  - switches/switch (byte, bit, ecubyteindex);
//  - ecuparams/ecuparam: extended parameters with their addresses per ROM id (ecu id="A,B");
//  - conversion: units, expr (over x, the raw value), format (its decimals), storagetype,
//    endian, gauge_min/max/step. The first is the default.
// A parameter whose target names only the transmission (target="2") is not the engine's and
// is skipped. Everything else (transports, dtcodes, replace, groups) is ignored.

#include "EcuTypes.h"
#include "Expression.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

enum class TDefStorage { Default, Uint8, Int8, Uint16, Int16, Uint32, Int32, Float };

// A formula over x, the raw value; shared between conversions that write the same text.
struct TDefFormula {
    double X = 0;
    TExpression Expr;
    double Eval(double x)
    {
        X = x;
        return Expr.Value();
    }
};

struct TDefConversion {
    QString Units;
    QString Expr;
    int Decimals = 0;
    TDefStorage Storage = TDefStorage::Default;
    bool LittleEndian = false;
    std::optional<double> GaugeMin, GaugeMax, GaugeStep;
    // Over x for a read parameter; over the ids (Names) for a derived one.
    std::shared_ptr<TDefFormula> Formula;
};

// One place a parameter lives: for an extended one, the ROM ids it applies to.
struct TDefAddress {
    std::vector<uint64_t> RomIds; // 5-byte ids as numbers (0x4304594005)
    uint32_t Address = 0;
    int Length = 1; // bytes
    int Bit = -1;   // a one-bit parameter: this bit of the value
};

enum class TDefKind { Standard, Extended, Derived };

struct TDefParam {
    TDefKind Kind = TDefKind::Standard;
    QString Id;   // "P8", "E12"
    QString Name; // as the file writes it, a trailing "*" included
    QString Desc;
    int CapByte = -1; // payload index of the capability byte (ecubyteindex); -1: always
    int CapBit = 0;
    std::vector<TDefAddress> Addresses;      // one for a standard parameter, one per ROM id list
    QStringList Depends;                     // a derived parameter's ids ("P12", "P7:psi")
    std::vector<TDefConversion> Conversions; // at least one

    // The last conversion to these units, or -1 when none is.
    int ConversionTo(const QString& units) const
    {
        for (int k = int(Conversions.size()) - 1; k >= 0; --k)
            if (Conversions[size_t(k)].Units == units) return k;
        return -1;
    }
};

struct TDefSwitch {
    QString Id, Name, Desc;
    uint32_t Byte = 0;
    int Bit = 0;
    int CapByte = -1;
};

// The values derived formulas read: one slot per (parameter, conversion) some formula names,
// filled by whoever reads the parameters before the formulas are evaluated.
struct TDefSlots {
    struct TKey {
        int Param = -1;
        int Conversion = 0;
    };
    std::vector<TKey> Keys;
    std::deque<double> Values; // stable addresses for the formulas
    double* Slot(int param, int conversion);
};

struct TLoggerDefs {
    QString FileName;
    std::vector<TDefParam> Params; // derived ones after all they depend on
    std::vector<TDefSwitch> Switches;
    std::shared_ptr<TDefSlots> Slots = std::make_shared<TDefSlots>();
    const TDefParam* Find(const QString& id) const;
    int IndexOf(const QString& id) const;
};

struct TLoggerDefsLoad {
    std::optional<TLoggerDefs> Defs; // nothing when the file could not be read at all
    QString Error;                   // why not (the line and column of bad XML)
    QStringList LeftOut;             // "P200 Engine Load: expression ..." once each
};

constexpr qint64 MaxLoggerDefsSize = 64 * 1024 * 1024;

TLoggerDefsLoad ReadLoggerDefs(const QByteArray& xml);
TLoggerDefsLoad LoadLoggerDefs(const QString& fileName);
// A file named by a program's --definitions option: the definitions, or nothing with the
// error as "--definitions FILE: why".
std::shared_ptr<TLoggerDefs> LoadLoggerDefsOption(const QString& fileName, QString& error,
                                                  QStringList* leftOut = nullptr);

// The 5-byte ROM id as a number, or 0 for another size.
uint64_t RomIdNumber(const TByteArray& romId);
// A value's bytes in address order, as the conversion's storage type reads them; NaN for a
// float that is not finite.
double DecodeDefValue(const TDefConversion& c, const uint8_t* bytes, int length);
