#include "CsvLog.h"

#include "EcuConstData.h"

#include <limits>

QByteArray LogHeaderLine(const TDisplayUnits& units, const TParamSet& params,
                         const TSwitchSet& switches, const TSensorChannels& channels,
                         const TChannelNames& channelNames, const TExtraColumns& extra)
{
    QStringList captions;
    for (int p = 0; p < EcuParamCount; ++p)
        if (params.test(p))
            captions << units.ParamName(p) + QStringLiteral(" (") + units.ParamUnits(p) +
                            QLatin1Char(')');
    captions << extra.Headings;
    for (int s = 0; s < EcuSwitchCount; ++s)
        if (switches.test(s)) captions << QString(SwitchDefs[s].Name);
    for (int c = 0; c < SensorChannelCount; ++c)
        if (channels.test(c)) captions << channelNames[c];
    return LogHeaderText(captions);
}

QByteArray LogDataLine(uint32_t elapsedMs, const TDisplayUnits& units, const TParamSet& params,
                       const TParamSet& received, const TParamValues& values,
                       const TSwitchSet& switches, const TSwitchSet& on,
                       const TSensorChannels& channels, const TSensorValues& channelValues,
                       const TExtraColumns& extra, const TSwitchSet& present)
{
    TLogLine line(elapsedMs);
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    for (int p = 0; p < EcuParamCount; ++p)
        if (params.test(p)) line.Value(received.test(p) ? values[p] : none, units.ParamDecimals(p));
    for (size_t i = 0; i < extra.Values.size(); ++i)
        line.Value(extra.Values[i], i < extra.Decimals.size() ? extra.Decimals[i] : 2);
    for (int s = 0; s < EcuSwitchCount; ++s) {
        if (!switches.test(s)) continue;
        if (present.test(s))
            line.Switch(on.test(s));
        else
            line.NoSwitch();
    }
    for (int c = 0; c < SensorChannelCount; ++c)
        if (channels.test(c)) line.Value(channelValues[c], 2);
    return line.Bytes();
}
