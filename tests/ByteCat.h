#pragma once

// Byte strings joined end to end, as a test writes a stream from its parts.

#include "EcuTypes.h"

#include <initializer_list>

inline TByteArray Cat(std::initializer_list<TByteArray> parts)
{
    TByteArray r;
    for (const auto& p : parts)
        r.insert(r.end(), p.begin(), p.end());
    return r;
}
