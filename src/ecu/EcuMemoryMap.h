#pragma once

// Where things live in the ECU's memory, and the ECUs and line speeds that go with them:
// named once here for the link, the windows and the emulated ECU alike.

#include <array>
#include <cstdint>

// The adjustment bytes (0x06F..0x07F): ignition retard, idle speeds and the live-tuning
// software's bytes.
namespace AdjustAddr {
constexpr uint32_t IgnRetard = 0x00006F;
constexpr uint32_t Idle = 0x000070;
constexpr uint32_t IdleAC = 0x000071;
constexpr uint32_t TuneCheck = 0x000076; // "U" when the ECU runs the live-tuning software
constexpr uint32_t TuneMask = 0x000077;  // the adjustment groups it offers
constexpr uint32_t ControlBits = 0x000078;
constexpr uint32_t IgnAdd = 0x000079;
constexpr uint32_t LearnScaling = 0x00007A;
constexpr uint32_t BoostAdd = 0x00007B;
constexpr uint32_t DutyScale = 0x00007C;
constexpr uint32_t RevAdjust = 0x00007D;
constexpr uint32_t FuelScaling = 0x00007E;
constexpr uint32_t VVTAdd = 0x00007F;
// The bytes the live-tuning software adds to the maps; 0x80 adds nothing.
constexpr uint32_t FirstTuning = IgnAdd;
constexpr uint32_t LastTuning = VVTAdd;
// The neutral values: no retard, no idle offset, map choice A with the top three bits set.
constexpr uint8_t NoIdleOffset = 0x80;
constexpr uint8_t NoTuningAdd = 0x80;
constexpr uint8_t ControlBitsAtReset = 0xE0;
constexpr uint8_t TuneCheckYes = 0x55; // "U"
constexpr uint8_t TuneCheckNo = 0xFF;
} // namespace AdjustAddr

// The line-speed register and the codes written to it: bits 5-6 choose the rate.
constexpr uint32_t BaudRateRegister = 0x000000;
struct TEcuBaudRate {
    int Rate;
    uint8_t Code;
};
constexpr std::array<TEcuBaudRate, 4> EcuBaudRates{{{4800, 0x15}, {9600, 0x35}, {19200, 0x55}, {38400, 0x75}}};
// The rate a value of the line-speed register selects.
constexpr int EcuBaudRateOfRegister(uint8_t value)
{
    return EcuBaudRates[(value >> 5) & 3].Rate;
}
// The code for a rate; 0 for a rate the ECU does not offer.
constexpr uint8_t EcuBaudRateCode(int rate)
{
    for (const TEcuBaudRate& r : EcuBaudRates)
        if (r.Rate == rate)
            return r.Code;
    return 0;
}

// The reset register and the value that resets the ECU.
constexpr uint32_t ResetRegister = 0x000060;
constexpr uint8_t ResetValue = 0x40;

// The ECUs (indexes into the identification table) that run the live-tuning software.
constexpr std::array<int, 3> LiveTuningEcus{8, 15, 58};
constexpr bool IsLiveTuningEcu(int index)
{
    for (int e : LiveTuningEcus)
        if (e == index)
            return true;
    return false;
}
