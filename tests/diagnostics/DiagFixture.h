#pragma once

// The diagnostics windows' common ground: the emulated link and ECU playing one ECU type,
// identified, with the requests the ECU hears recorded before it answers them.

#include "Dialogs.h"
#include "EcuInterface.h"
#include "EmulatedLink.h"
#include "ToolWindowHost.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

struct TWriteHeard {
    uint32_t Address;
    uint8_t Value;
    bool operator==(const TWriteHeard&) const = default;
};

class DiagFixture : protected TEmulatedLink {
  protected:
    // The link goes before the recording dialogs, whatever a test left running.
    ~DiagFixture() { StopEcu(); }

    void StartEcu(int ecuType)
    {
        ASSERT_TRUE(Start({.EcuType = ecuType, .LogInformation = true}));
        // Record what the ECU hears, then let it answer.
        auto read = Link->OnReadAddressesRequest;
        Link->OnReadAddressesRequest = [this, read](uint8_t d, uint8_t s, int n,
                                                    const TLongWordArray& a) {
            Reads.push_back(a);
            Heard += 'R';
            read(d, s, n, a);
        };
        auto write = Link->OnWriteAddressRequest;
        Link->OnWriteAddressRequest = [this, write](uint8_t d, uint8_t s, uint8_t v, int n,
                                                    const TLongWordArray& a) {
            Writes.push_back({a.empty() ? 0u : a[0], v});
            Heard += 'W';
            write(d, s, v, n, a);
        };
        Link->OnRequestTimeout = [this](const TByteArray&) { ++Timeouts; };
        Reads.clear();
        Writes.clear();
        Heard.clear();
    }
    void StopEcu() { Stop(); }
    TToolWindowHost Host()
    {
        TToolWindowHost host;
        host.Link = [this] { return Link.get(); };
        host.EcuName = [] { return QStringLiteral("Test ECU"); };
        host.LoggingDirectory = [this] { return Dir.path(); };
        host.Closing = [this] { return Closing; };
        return host;
    }
    bool Logged(const QString& text) const
    {
        for (const TEcuLogEntry& e : Link->Log().Entries())
            if (e.Text == text) return true;
        return false;
    }
    static TLongWordArray Range(uint32_t first, int count)
    {
        TLongWordArray list;
        for (int i = 0; i < count; ++i)
            list.push_back(first + uint32_t(i));
        return list;
    }

    TScopedRecordingDialogs Dialogs;
    std::vector<TLongWordArray> Reads;
    std::vector<TWriteHeard> Writes;
    std::string Heard; // 'R' for a read, 'W' for a write, in the order heard
    int Timeouts = 0;
    bool Closing = false;
};
