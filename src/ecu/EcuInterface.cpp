#include "EcuInterface.h"

#include "Clock.h"

#include "EcuConstData.h"
#include "EcuConstFuncs.h"
#include "GenFuncs.h"
#include "ThdTimer.h"

#include <cstring>

namespace {
// Clears the busy flag whatever happens in a handler.
struct TBusyGuard {
    bool& Flag;
    explicit TBusyGuard(bool& flag) : Flag(flag) { Flag = true; }
    ~TBusyGuard() { Flag = false; }
};
} // namespace

TEcuInterface::TEcuInterface(std::unique_ptr<TEcuPort> port, std::unique_ptr<TEcuFraming> framing)
    : FPort(std::move(port)), FFraming(framing ? std::move(framing) : std::make_unique<TKLineFraming>())
{
    FPort->AttachLog(&FLog);
    FPort->OnRxReady = [this] { ProcessRx(); };
    FPort->OnTxEmpty = [this] {
        if (OnTxEmpty)
            OnTxEmpty();
    };

    FPacketCompleteTimer = new TThreadedTimer(QStringLiteral("PacketCompleteTimer"), this);
    FPacketCompleteTimer->SetInterval(500);
    FPacketCompleteTimer->OnTimer = [this](TThreadedTimer*) {
        FFraming->Reset();
        FPacketCompleteTimer->SetEnabled(false);
    };

    FRetryTimer = new QTimer(this);
    FRetryTimer->setInterval(1000);
    connect(FRetryTimer, &QTimer::timeout, this, &TEcuInterface::RetryTimerTick);

    FLog.SetFields(FLog.BaudRateText, FLog.ParityText, FPort->Name());
    SetBaudRate(FPort->BaudRate());
    SetParity(FPort->Parity());
}

TEcuInterface::~TEcuInterface()
{
    FRetryTimer->stop();
    delete FRetryTimer;
    FRetryTimer = nullptr;
    delete FPacketCompleteTimer;
    FPacketCompleteTimer = nullptr;
    // The port goes before the log it writes to.
    FPort->OnRxReady = nullptr;
    FPort->OnTxEmpty = nullptr;
    FPort.reset();
}

// ---------------------------------------------------------------- port

void TEcuInterface::SetBaudRate(int value)
{
    ShowBaudRate(value);
    FPort->SetBaudRate(value);
}

void TEcuInterface::ShowBaudRate(int value)
{
    FLog.SetFields(QString::number(value), FLog.ParityText, FLog.ComPortText);
}

QString TEcuInterface::ParityName(uint8_t parity)
{
    static const char* const names[] = {"None", "Odd", "Even", "Mark", "Space"};
    return parity < 5 ? QString::fromLatin1(names[parity]) : QString();
}

void TEcuInterface::SetParity(uint8_t value)
{
    const QString name = ParityName(value);
    if (name.isEmpty())
        return;
    FLog.SetFields(FLog.BaudRateText, name, FLog.ComPortText);
    FPort->SetParity(value);
}

void TEcuInterface::SendRaw(const TByteArray& bytes)
{
    if (FPort->FlushesBeforeSend() && FPort->Active()) {
        FPort->Flush();
        FFraming->Reset();
    }
    FPort->Write(bytes);
}

// ---------------------------------------------------------------- operations

void TEcuInterface::RequestInit()
{
    SetBaudRate(FBaudRate);
    SendRequest({EcuCmd::Init});
}

void TEcuInterface::ResetEcu()
{
    SetBaudRate(FBaudRate);
    WriteAddress({ResetRegister}, {ResetValue});
}

TByteArray TEcuInterface::ReadAddressesData(const TLongWordArray& addresses, uint8_t flag) const
{
    if (addresses.empty())
        throw EEcuInterface(QStringLiteral("Bad address read count (<0): %1").arg(0));
    if (addresses.size() * 3 + 2 > static_cast<size_t>(MaxRequestData))
        throw EEcuInterface(QStringLiteral("Bad address read count (>%1): %2")
                                .arg((MaxRequestData - 2) / 3)
                                .arg(addresses.size()));
    TByteArray data;
    data.reserve(2 + addresses.size() * 3);
    data.push_back(EcuCmd::ReadAddresses);
    data.push_back(flag);
    for (uint32_t a : addresses) {
        data.push_back(static_cast<uint8_t>(a >> 16));
        data.push_back(static_cast<uint8_t>(a >> 8));
        data.push_back(static_cast<uint8_t>(a));
    }
    return data;
}

void TEcuInterface::ReadAddresses(const TLongWordArray& addresses)
{
    SetBaudRate(FBaudRate);
    const TByteArray data = ReadAddressesData(addresses, FReadFlag);
    // The list is recorded only for a request that really went out: a dropped request
    // must not change how the outstanding one's reply is matched.
    if (SendRequest(data)) {
        FLastReadCount = static_cast<int>(addresses.size());
        FAddressList = addresses;
    }
}

void TEcuInterface::StartFastPoll(const TParamSet& params, const TSwitchSet& switches,
                                  const TLongWordArray& extra)
{
    if (!SupportsFastPoll())
        throw EEcuInterface(QStringLiteral("Fast polling is not supported by this link"));
    const TLongWordArray addresses = BuildPollList(params, switches, extra);
    SetBaudRate(FBaudRate);
    const TByteArray data = ReadAddressesData(addresses, 0x01);
    // The stream replaces whatever was outstanding.
    ClearPending();
    SendRequest(data);
    FLastReadCount = static_cast<int>(addresses.size());
    FAddressList = addresses;
    FFastRequest = FPendingRequest;
    FFastData = FPendingData;
    FFastPoll = true;
}

void TEcuInterface::StopFastPoll()
{
    if (!FFastPoll)
        return;
    FFastPoll = false;
    FFastRequest.clear();
    FFastData.clear();
    const TLongWordArray addresses = FAddressList;
    ClearPending();
    if (!addresses.empty())
        ReadAddresses(addresses);
}

void TEcuInterface::WriteAddress(const TLongWordArray& addresses, const TByteArray& values)
{
    SetBaudRate(FBaudRate);
    if (addresses.size() != 1 || values.empty())
        throw EEcuInterface(QStringLiteral("Bad address write count"));
    TByteArray data = AddrToString(addresses[0]);
    data.insert(data.begin(), EcuCmd::WriteAddress);
    data.push_back(values[0]);
    if (SendRequest(data))
        FAddressList = {addresses[0]};
}

TLongWordArray TEcuInterface::BuildPollList(const TParamSet& params, const TSwitchSet& switches,
                                            const TLongWordArray& extra)
{
    TLongWordArray list;
    for (int i = 0; i < EcuParamCount; ++i) {
        if (!params.test(i))
            continue;
        const TParamDef& def = ParamDefs[i];
        list.push_back(static_cast<uint32_t>(def.LowAddress));
        if (def.Size == 2) {
            list.push_back(static_cast<uint32_t>(def.HighAddress));
        } else if (def.Size == 4) {
            for (int k = 1; k <= 3; ++k)
                list.push_back(static_cast<uint32_t>(def.LowAddress + k));
        }
    }
    // Switch bytes: each distinct byte once, ascending.
    std::vector<uint32_t> bytes;
    for (int s = 0; s < EcuSwitchCount; ++s)
        if (switches.test(s))
            bytes.push_back(static_cast<uint32_t>(SwitchDefs[s].ByteAddress));
    std::sort(bytes.begin(), bytes.end());
    bytes.erase(std::unique(bytes.begin(), bytes.end()), bytes.end());
    list.insert(list.end(), bytes.begin(), bytes.end());
    list.insert(list.end(), extra.begin(), extra.end());
    return list;
}

void TEcuInterface::PollParameters(const TParamSet& params, const TSwitchSet& switches,
                                   const TLongWordArray& extra)
{
    ReadAddresses(BuildPollList(params, switches, extra));
}

void TEcuInterface::ClearPending()
{
    FAddressList.clear();
    FBlockAddress = -1;
    FPendingRequest.clear();
    FPendingData.clear();
    FResendWhenQuiet = false;
    FRetryTimer->stop();
}

void TEcuInterface::SetEcuBaudRate(int rate)
{
    const uint8_t code = EcuBaudRateCode(rate);
    if (code == 0)
        throw EEcuInterface(QStringLiteral("UBR"));
    if (!FPendingRequest.empty()) {
        // Dropped now, the write would leave the link at the new rate and the ECU at the
        // old one; it goes out after the outstanding reply instead.
        FQueuedBaudRate = rate;
        return;
    }
    FQueuedBaudRate = 0;
    WriteAddress({BaudRateRegister}, {code});
    FBaudRate = rate;
    ShowBaudRate(rate);
    FSentBaudRate = rate;
    FSentBaudCode = code;
}

void TEcuInterface::SendQueuedBaudRate()
{
    // After the reply's handlers: one of them may have sent its next request already, and
    // the change then waits for that one's reply.
    if (FQueuedBaudRate != 0 && FPendingRequest.empty() && !FFastPoll)
        SetEcuBaudRate(FQueuedBaudRate);
}

bool TEcuInterface::FindEcu(int& index) const
{
    return ::FindEcu(FRomId, index);
}

bool TEcuInterface::SendRequest(const TByteArray& data)
{
    if (!FPendingRequest.empty())
        return false;
    if (data.empty() || data.size() > static_cast<size_t>(MaxRequestData))
        throw EEcuInterface(QStringLiteral("Bad request length: %1").arg(data.size()));
    TByteArray frame = FFraming->Build(FEcuAddress, FTesterAddress, data);
    SendRaw(frame);
    FPendingRequest = std::move(frame);
    FPendingData = data;
    FAttempts = 1;
    FResendWhenQuiet = false;
    FRetryTimer->start();
    return true;
}

void TEcuInterface::SendReply(const TByteArray& data)
{
    SendRaw(FFraming->Build(FTesterAddress, FEcuAddress, data));
}

void TEcuInterface::RetryTimerTick()
{
    if (FPendingRequest.empty()) {
        FRetryTimer->stop();
    } else if (FAttempts < FMaxAttempts) {
        SendRaw(FPendingRequest);
        ++FAttempts;
        ++FRetries;
    } else {
        FRetryTimer->stop();
        FFastPoll = false;
        FFastRequest.clear();
        FFastData.clear();
        FPendingData.clear();
        const TByteArray request = std::move(FPendingRequest);
        FPendingRequest.clear();
        if (OnRequestTimeout)
            OnRequestTimeout(request);
    }
}

// ---------------------------------------------------------------- receiving

void TEcuInterface::ProcessRx()
{
    if (!GetActive() || FBusy)
        return;
    uint8_t b;
    bool betweenFrames = true;
    while (ReadByte(b)) {
        FPacketCompleteTimer->Restart();
        const TEcuFraming::TRxResult result = FFraming->Feed(b);
        betweenFrames = result != TEcuFraming::rxContinue;
        switch (result) {
        case TEcuFraming::rxContinue:
            break;
        case TEcuFraming::rxStopTimer:
            FPacketCompleteTimer->SetEnabled(false);
            break;
        case TEcuFraming::rxBadChecksum:
            FPacketCompleteTimer->SetEnabled(false);
            if (FFraming->Source() != FTesterAddress) {
                ++FInvalidReplies;
                FResendWhenQuiet = true;
            }
            break;
        case TEcuFraming::rxFrame: {
            FPacketCompleteTimer->SetEnabled(false);
            TBusyGuard guard(FBusy);
            Dispatch(FFraming->Destination(), FFraming->Source(), FFraming->Data(),
                     FFraming->DataLength());
            break;
        }
        }
        // A handler may have made the link inactive (closing down, lost port).
        if (!GetActive())
            return;
    }
    if (FResendWhenQuiet && betweenFrames)
        ResendAfterBadReply();
}

void TEcuInterface::ResendAfterBadReply()
{
    // The ECU answered, but not this request: it is listening again, so the request goes
    // out now rather than on the next retry tick, which stays for an ECU that says nothing.
    // The attempt counts from now. A streaming ECU goes on by itself and is left alone.
    FResendWhenQuiet = false;
    if (FPendingRequest.empty() || FFastPoll || FAttempts >= FMaxAttempts)
        return;
    SendRaw(FPendingRequest);
    ++FAttempts;
    ++FRetries;
    FRetryTimer->start();
}

void TEcuInterface::Dispatch(uint8_t dest, uint8_t source, const uint8_t* data, int length)
{
    const TByteArray frameData(data, data + length);
    if (source == FTesterAddress) {
        DecodeRequest(dest, source, frameData);
    } else if (source == FEcuAddress || source == EcuNodes::AltEcu) {
        FLastReplyTime = FPort->RxTime();
        DecodeReply(dest, source, frameData);
        SendQueuedBaudRate();
    } else if (OnOtherSource) {
        OnOtherSource(dest, source, frameData);
    }
}

void TEcuInterface::DecodeRequest(uint8_t dest, uint8_t source, const TByteArray& data)
{
    if (OnAnyRequest)
        OnAnyRequest(dest, source, data);
    const size_t n = data.size();
    switch (data[0]) {
    case EcuCmd::ReadBlock:
        if (n >= 6) {
            const uint32_t address = StringToAddr({data[2], data[3], data[4]});
            FBlockAddress = static_cast<int>(address);
            if (OnReadBlockRequest)
                OnReadBlockRequest(address, data[5] + 1);
        }
        return;
    case EcuCmd::ReadAddresses: {
        FHeardReadFlag = n >= 2 ? data[1] : 0x00;
        const TLongWordArray addresses = AddressesFrom(data, 2);
        FAddressList = addresses;
        if (OnReadAddressesRequest)
            OnReadAddressesRequest(dest, source, static_cast<int>(addresses.size()) - 1, addresses);
        return;
    }
    case EcuCmd::WriteBlock:
        if (n >= 4) {
            const uint32_t address = StringToAddr({data[1], data[2], data[3]});
            FBlockAddress = static_cast<int>(address);
            if (OnWriteBlockRequest)
                OnWriteBlockRequest(address, TByteArray(data.begin() + 4, data.end()));
        }
        return;
    case EcuCmd::WriteAddress:
        if (n == 5 && OnWriteAddressRequest) {
            const TLongWordArray list{StringToAddr({data[1], data[2], data[3]})};
            OnWriteAddressRequest(dest, source, data[4], 0, list);
        }
        return;
    case EcuCmd::Init:
        if (OnInitRequest)
            OnInitRequest(dest, source, data);
        return;
    default:
        if (OnUnknownCommand)
            OnUnknownCommand(dest, source, data);
    }
}

namespace {
// The reply code that answers a request frame's command; 0 for none.
uint8_t ExpectedReplyCode(uint8_t command)
{
    switch (command) {
    case EcuCmd::ReadBlock:
        return EcuCmd::ReadBlockReply;
    case EcuCmd::ReadAddresses:
        return EcuCmd::ReadAddressesReply;
    case EcuCmd::WriteBlock:
        return EcuCmd::WriteBlockReply;
    case EcuCmd::WriteAddress:
        return EcuCmd::WriteAddressReply;
    case EcuCmd::Init:
        return EcuCmd::InitReply;
    default:
        return 0;
    }
}
} // namespace

TLongWordArray TEcuInterface::RequestAddresses(const TByteArray& data)
{
    if (data.empty())
        return {};
    if (data[0] == EcuCmd::ReadAddresses)
        return AddressesFrom(data, 2);  // after the command and the read flag
    if (data[0] == EcuCmd::WriteAddress && data.size() >= 4)
        return {StringToAddr({data[1], data[2], data[3]})};
    return {};
}

TLongWordArray TEcuInterface::AddressesFrom(const TByteArray& data, size_t first)
{
    TLongWordArray addresses;
    addresses.reserve(data.size() / 3);
    for (size_t i = first; i + 2 < data.size(); i += 3)
        addresses.push_back((uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) |
                            data[i + 2]);
    return addresses;
}

bool TEcuInterface::Answers(const TByteArray& request, const TByteArray& data)
{
    if (request.empty() || data.empty())
        return false;
    const uint8_t command = request[0];
    if (data[0] != ExpectedReplyCode(command))
        return false;
    if (command == EcuCmd::ReadAddresses || command == EcuCmd::WriteAddress)
        return data.size() - 1 == RequestAddresses(request).size();
    return true;
}

void TEcuInterface::DecodeReply(uint8_t dest, uint8_t source, const TByteArray& data)
{
    // While a request is outstanding only its answer ends it: a reply of another kind, or a
    // read reply of another length, is counted and dropped, and the request goes out again
    // once the line is quiet. A run of such replies ends in the time-out, as silence does.
    const TByteArray& outstanding = FFastPoll ? FFastData : FPendingData;
    if (!outstanding.empty()) {
        if (!Answers(outstanding, data)) {
            ++FInvalidReplies;
            LogMsg(data[0] == EcuCmd::ReadAddressesReply &&
                           ExpectedReplyCode(outstanding[0]) == EcuCmd::ReadAddressesReply
                       ? QStringLiteral("Wrong read byte count.")
                       : QStringLiteral("Reply 0x%1 does not answer request 0x%2.")
                             .arg(data[0], 2, 16, QLatin1Char('0'))
                             .arg(outstanding[0], 2, 16, QLatin1Char('0')),
                   7);
            FResendWhenQuiet = true;
            if (OnAnyResponse)
                OnAnyResponse(dest, source, data);
            return;
        }
        // Decode against the request that was answered, whatever a dropped request recorded.
        const uint8_t command = outstanding[0];
        if (command == EcuCmd::ReadAddresses || command == EcuCmd::WriteAddress)
            FAddressList = RequestAddresses(outstanding);
        if (FFastPoll) {
            // The stream is alive: the watchdog counts afresh from this reply.
            FPendingRequest = FFastRequest;
            FPendingData = FFastData;
            FAttempts = 1;
            FRetryTimer->start();
        } else {
            FRetryTimer->stop();
            FPendingRequest.clear();
            FPendingData.clear();
        }
    } else if (data[0] == EcuCmd::ReadAddressesReply &&
               (FAddressList.empty() || data.size() - 1 != FAddressList.size())) {
        ++FInvalidReplies;
        LogMsg(QStringLiteral("Wrong read byte count."), 7);
    }
    if (OnAnyResponse)
        OnAnyResponse(dest, source, data);
    const TByteArray payload(data.begin() + 1, data.end());
    switch (data[0]) {
    case EcuCmd::ReadBlockReply:
        if (FBlockAddress != -1 && OnReadBlockResponse)
            OnReadBlockResponse(FBlockAddress, payload);
        return;
    case EcuCmd::ReadAddressesReply:
        if (!FAddressList.empty() && payload.size() == FAddressList.size()) {
            FLastPayload = payload;
            if (OnReadAddressesResponse)
                OnReadAddressesResponse(FAddressList, static_cast<int>(FAddressList.size()) - 1,
                                        payload);
            if (OnParamValues || OnParamText)
                DecodeValues(payload);
        }
        return;
    case EcuCmd::WriteBlockReply:
        if (FBlockAddress != -1 && OnWriteBlockResponse)
            OnWriteBlockResponse(FBlockAddress, payload);
        return;
    case EcuCmd::WriteAddressReply:
        if (FSentBaudRate != 0 && FAddressList.size() == 1 && FAddressList[0] == BaudRateRegister &&
            payload.size() == 1) {
            const int rate = FSentBaudRate;
            FSentBaudRate = 0;
            if (payload[0] == FSentBaudCode && OnEcuBaudRateChanged)
                OnEcuBaudRateChanged(rate);
        }
        if (!FAddressList.empty() && payload.size() == FAddressList.size() && OnWriteAddressResponse)
            OnWriteAddressResponse(dest, source, payload, static_cast<int>(FAddressList.size()) - 1,
                                   FAddressList);
        return;
    case EcuCmd::InitReply:
        FRomId.assign(payload.begin() + std::min<size_t>(3, payload.size()),
                     payload.begin() + std::min<size_t>(8, payload.size()));
        FIdentification = payload;
        AnalyseIdentification(payload);
        if (OnInitResponse)
            OnInitResponse(dest, source, payload);
        return;
    default:
        if (OnUnknownCommand)
            OnUnknownCommand(dest, source, data);
    }
}

void TEcuInterface::AnalyseIdentification(const TByteArray& payload)
{
    const int n = static_cast<int>(payload.size());
    OfferedByIdentification(payload, FSupportedParams, FSupportedSwitches);

    FObdTroubleCodes = n >= 38 && (BitTest(payload[37], 4) || BitTest(payload[37], 6));
    FDtcGroup4 = n >= 37 && BitTest(payload[36], 0);
    FDtcGroup8 = n >= 48 && BitTest(payload[47], 7);
    FDtcGroup5a = n >= 48 && BitTest(payload[47], 6);
    FDtcGroup5b = n >= 48 && BitTest(payload[47], 5);
    FDtcGroup7 = n >= 48 && BitTest(payload[47], 4);

    int index;
    if (::FindEcu(FRomId, index))
        ApplyEcuAdjustments(index, FSupportedParams);
}

void TEcuInterface::DecodeValues(const TByteArray& payload)
{
    FLastReplyCount = static_cast<int>(payload.size());
    TParamRaw raw{};
    TParamSet received;
    TSwitchSet present, switches;

    for (size_t i = 0; i < payload.size(); ++i) {
        const int a = static_cast<int>(FAddressList[i]);
        const uint8_t b = payload[i];
        for (int p = 0; p < EcuParamCount; ++p) {
            const TParamDef& def = ParamDefs[p];
            if (a == def.LowAddress) {
                raw[p] += b;
                received.set(p);
                break;
            }
            if (def.Size == 2 && a == def.HighAddress) {
                raw[p] += uint32_t(b) << 8;
                break;
            }
            if (def.Size == 4 && a > def.LowAddress && a <= def.LowAddress + 3) {
                raw[p] += uint32_t(b) << (8 * (a - def.LowAddress));
                break;
            }
        }
        if (a >= 0x61 && a <= 0x121) {
            for (int s = 0; s < EcuSwitchCount; ++s) {
                if (SwitchDefs[s].ByteAddress == a) {
                    present.set(s);
                    switches.set(s, BitTest(b, SwitchDefs[s].Bit));
                }
            }
        }
    }

    TParamValues values{};
    for (int p = 0; p < EcuParamCount; ++p)
        values[p] = received.test(p) ? ScaleParam(p, raw[p]) : 0.0;

    if (OnParamValues)
        OnParamValues(received, values, raw, present, switches);
    if (OnParamText) {
        TParamTexts texts;
        for (int p = 0; p < EcuParamCount; ++p)
            texts[p] = ParamValueText(p, values[p]);
        OnParamText(received, texts);
    }
}

void TEcuInterface::ResetState()
{
    FFastPoll = false;
    FFastRequest.clear();
    FFastData.clear();
    ClearPending();
    FFraming->Reset();
    FPacketCompleteTimer->SetEnabled(false);
    FQueuedBaudRate = FSentBaudRate = 0;
    FSentBaudCode = 0;
    FAttempts = 0;
    FEcuAddress = EcuNodes::Ecu;
    FTesterAddress = EcuNodes::Tester;
    FBaudRate = 4800;
    FMaxAttempts = 3;
    FReadFlag = 0x00;
    FLastReadCount = FLastReplyCount = 0;
    FLastReplyTime = 0;
    FInvalidReplies = FRetries = 0;
    FHeardReadFlag = 0x00;
    FRomId.clear();
    FIdentification.clear();
    FSupportedParams.reset();
    FSupportedSwitches.reset();
    FObdTroubleCodes = FDtcGroup4 = FDtcGroup8 = FDtcGroup5a = FDtcGroup5b = FDtcGroup7 = false;
}
