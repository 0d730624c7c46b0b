#include "EcuPort.h"

#include "Clock.h"
#include "EcuLog.h"

uint32_t TEcuPort::RxTime() const
{
    return GetTickCount();
}

void TEcuPort::LogMsg(const QString& text, int level) const
{
    if (FLog)
        FLog->Log(text, level);
}

bool TEcuPort::LogInformation() const
{
    return FLog && FLog->LogInformation();
}
