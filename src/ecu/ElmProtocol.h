#pragma once

// The ELM327's command language, and the STN chips' (OBDLink) additions, over a serial
// device: the host sends a line ending CR (an AT command, or the message's bytes as hex);
// the adapter answers with lines and ends every answer with the prompt '>'.
//
// For SSM over CAN the adapter is set up once: reset (ATZ), echo off (ATE0), spaces off
// (ATS0), headers on (ATH1, so that every CAN frame is shown with its identifier and its
// ISO-TP byte), protocol 6 (ISO 15765-4, 11-bit identifiers, 500 kbit/s), requests to 7E0
// (ATSH7E0), only 7E8 received (ATCRA7E8), and the adapter's own flow control answering the
// ECU's first frames (ATFCSH7E0, ATFCSD300000, ATFCSM1). With automatic formatting on
// (ATCAF1) the adapter adds the ISO-TP byte to a request of up to 7 bytes and answers "?" to a
// longer one; such a request goes either as the STN's long message (STPX) or as ISO-TP frames
// the host makes itself with automatic formatting off.
//
// A multi-frame reply arrives as one line per CAN frame; the host puts them back together.

#include "EcuTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace Elm {
// A command line as sent ("ATZ" -> "ATZ\r").
QByteArray Command(const QByteArray& text);
// A message's bytes as a hex line, with the number of CAN frames to wait for when given.
QByteArray DataLine(const TByteArray& data, int responses = 0);
// The STN long message to the 11-bit identifier, waiting for one reply.
QByteArray LongMessage(uint32_t canId, const TByteArray& data);
// The set-up, in order, for SSM over CAN.
std::vector<QByteArray> CanSetup();

// How a line of an answer reads.
enum TLineKind {
    lkOk,    // "OK"
    lkError, // an error the adapter reports in place of a reply ("NO DATA", "?", ...)
    lkFrame, // a CAN frame: identifier and bytes
    lkText   // anything else: a version, "SEARCHING...", a voltage
};
TLineKind Classify(const QString& line);
// A CAN frame line with an 11-bit header, spaces or none ("7E80603E8..." or "7E8 06 03 ...").
// False, with why, for a line that is not one.
bool ParseCanLine(const QString& line, uint32_t& canId, TByteArray& bytes,
                  QString* error = nullptr);
// A CAN frame line as the adapter prints it (the emulated adapter's side).
QByteArray FormatCanLine(uint32_t canId, const TByteArray& bytes, bool spaces);
// Every error line the adapter may answer with.
const QStringList& ErrorTexts();
} // namespace Elm

// Reads what the adapter sends: lines, each answer ending at the prompt.
class TElmParser {
  public:
    struct TAnswer {
        QStringList Lines;     // non-empty lines, trimmed, in order
        bool Overflow = false; // longer than an answer can be: cut short
    };

    // Appends every answer the bytes complete.
    void Feed(const uint8_t* data, int count, std::vector<TAnswer>& out);
    void Feed(const QByteArray& bytes, std::vector<TAnswer>& out)
    {
        Feed(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<int>(bytes.size()),
             out);
    }
    void Reset();
    // Whether part of an answer has arrived.
    bool InAnswer() const { return !FLine.isEmpty() || !FAnswer.Lines.isEmpty(); }

    static constexpr int MaxLine = 512;
    static constexpr int MaxLines = 700; // a 4095-byte message is 586 frames

  private:
    void EndLine();

    QByteArray FLine;
    TAnswer FAnswer;
};
