#pragma once

// The live-data window's lines of the CSV log: the logged parameters, switches and channels
// in the display units, handed to the log format's writer.
#include "DisplayUnits.h"
#include "EcuInterface.h"
#include "EcuTypes.h"
#include "LogComments.h"
#include "LogWriter.h"
#include "SensorTypes.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

using TChannelNames = std::array<QString, SensorChannelCount>;

// "Time," then one field per logged parameter ("Name (units)"), switch and channel, in
// index order, as LogHeaderText writes captions.
// Columns after the built-in parameters: a definition file's parameters, heading "Name
// (units)", a value that is not finite written as an empty field.
struct TExtraColumns {
    QStringList Headings;
    std::vector<double> Values;
    std::vector<int> Decimals;
};

QByteArray LogHeaderLine(const TDisplayUnits& units, const TParamSet& params,
                         const TSwitchSet& switches, const TSensorChannels& channels,
                         const TChannelNames& channelNames, const TExtraColumns& extra = {});
// One reply: the time right-aligned in 8 characters, then the values, each field followed
// by ", " (",  " after a switch). What was not measured is an empty field: a parameter
// missing from the reply, a switch not present in it, and a parameter or channel value
// that is not finite (LogNoValue).
QByteArray LogDataLine(uint32_t elapsedMs, const TDisplayUnits& units, const TParamSet& params,
                       const TParamSet& received, const TParamValues& values,
                       const TSwitchSet& switches, const TSwitchSet& on,
                       const TSensorChannels& channels, const TSensorValues& channelValues,
                       const TExtraColumns& extra = {}, const TSwitchSet& present = TSwitchSet().set());
