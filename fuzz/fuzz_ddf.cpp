// The road dyno's run files (.DDF), fed any bytes, and the calculation over what loads.
// A run that loads must write out as a file that loads again as the same run, bit for bit.
#include "DynoFiles.h"
#include "FuzzCommon.h"
#include "IgaCalcs.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

template <class T> bool SameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameRun(const TRunData& a, const TRunData& b)
{
    return SameBits(a.Ratios, b.Ratios) && SameBits(a.FinalDrive, b.FinalDrive) &&
           SameBits(a.TyreWidth, b.TyreWidth) && SameBits(a.TyreProfile, b.TyreProfile) &&
           SameBits(a.WheelDiameter, b.WheelDiameter) && a.RevLimit == b.RevLimit &&
           SameBits(a.Mass, b.Mass) && SameBits(a.CD, b.CD) &&
           SameBits(a.FrontalArea, b.FrontalArea) && a.TestGear == b.TestGear &&
           SameBits(a.AtmPressure, b.AtmPressure) && SameBits(a.AIT, b.AIT) &&
           a.Comment.Length == b.Comment.Length &&
           std::memcmp(a.Comment.Chars.data(), b.Comment.Chars.data(), a.Comment.Length) == 0 &&
           a.SampleCount == b.SampleCount &&
           std::memcmp(a.Samples.data(), b.Samples.data(),
                       sizeof(TRevPoint) * size_t(std::clamp(a.SampleCount, 0, MaxRevSamples))) ==
               0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    auto run = std::make_unique<TRunData>();
    const QString error =
        ParseRunFile(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), *run);
    if (!error.isEmpty()) return 0;
    // Read back into the same scratch run each time: only what the file holds is compared.
    static TRunData& back = *new TRunData;
    const QByteArray written = RunFileBytes(*run);
    if (!ParseRunFile(written, back).isEmpty() || !SameRun(*run, back) ||
        RunFileBytes(back) != written)
        __builtin_trap();

    auto calc = std::make_unique<TCalcData>();
    CalcRunData(*run, *calc, 10);
    InGearTime(*calc, 30, 70);
    return 0;
}
